// The -diff option: parameter validation and the difference step.
#pragma once

#include "PipelineSteps.h"
