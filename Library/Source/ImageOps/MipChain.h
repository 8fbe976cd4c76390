// For library code outside the image operations (the lighting filters):
// MIP-chain generation and the per-surface pieces under it. GenerateMipChain
// itself is declared in the public ImageOps.h; ScaleOnePass and the samplers
// are templates over the texel variant, usable through DispatchTexelVariant.
#pragma once

#include "ScaleOnePass.h"
#include "ZYNTexLib/ImageOps.h"
