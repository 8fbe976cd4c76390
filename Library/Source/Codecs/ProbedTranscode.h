// The transcode with a look at the values it reads: how a save learns what
// it loses without a pass of its own over the texture.
#pragma once

#include "Codecs/PixelEncoder.h"
#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>
#include <vector>

namespace zyntexture {

// TranscodeTexture, with each of probes seeing the texture's values (decoded
// when they are compressed) in the pass that converts them, or in a pass of
// its own where no conversion reads them.
CResult TranscodeProbed(CZYNTexture& texture, const STranscodeOptions& options, const std::vector<SValueProbe>& probes);

// Shows each of probes the values a compressed texture decodes to, as
// ProbeValues shows a plain texture's, one image at a time, so that only one
// decoded image is held; a Basis texture, whose images share the codebooks
// of the whole, is decoded whole. Fails when a decoder fails; the probes may then have seen
// the images before it.
CResult ProbeDecodedValues(const CZYNTexture& texture, const std::vector<SValueProbe>& probes, uint32_t jobs);

} // namespace zyntexture
