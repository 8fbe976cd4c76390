// The validation rules of the options, one per option row of the option table:
// each turns its option's parameters into typed values, or appends the error to
// the run log and returns false.
#pragma once

namespace zyntexture::optionrules {

struct SRule;

[[nodiscard]] bool RuleAlpha(SRule& r);
[[nodiscard]] bool RuleBlue(SRule& r);
[[nodiscard]] bool RuleBorder(SRule& r);
[[nodiscard]] bool RuleCube(SRule& r);
[[nodiscard]] bool RuleDecompress(SRule& r);
[[nodiscard]] bool RuleDiff(SRule& r);
[[nodiscard]] bool RuleEquiToCube(SRule& r);
[[nodiscard]] bool RuleFlip(SRule& r);
[[nodiscard]] bool RuleFormat(SRule& r);
[[nodiscard]] bool RuleGreen(SRule& r);
[[nodiscard]] bool RuleHelp(SRule& r);
[[nodiscard]] bool RuleIBLDiffuse(SRule& r);
[[nodiscard]] bool RuleIBLSpecular(SRule& r);
[[nodiscard]] bool RuleInput(SRule& r);
[[nodiscard]] bool RuleInputColourSpace(SRule& r);
[[nodiscard]] bool RuleJobs(SRule& r);
[[nodiscard]] bool RuleMaxRange(SRule& r);
[[nodiscard]] bool RuleMipFilter(SRule& r);
[[nodiscard]] bool RuleMipMaps(SRule& r);
[[nodiscard]] bool RuleNormalMap(SRule& r);
[[nodiscard]] bool RuleNothing(SRule& r);
[[nodiscard]] bool RuleOffsetCanvas(SRule& r);
[[nodiscard]] bool RuleOutput(SRule& r);
[[nodiscard]] bool RulePad(SRule& r);
[[nodiscard]] bool RulePowerOfTwo(SRule& r);
[[nodiscard]] bool RulePowerOfTwoCanvas(SRule& r);
[[nodiscard]] bool RuleQuality(SRule& r);
[[nodiscard]] bool RuleRed(SRule& r);
[[nodiscard]] bool RuleResize(SRule& r);
[[nodiscard]] bool RuleResizeCanvas(SRule& r);
[[nodiscard]] bool RuleResizeFilter(SRule& r);
[[nodiscard]] bool RuleRotate(SRule& r);
[[nodiscard]] bool RuleSetsFlag(SRule& r);
[[nodiscard]] bool RuleSquare(SRule& r);
[[nodiscard]] bool RuleSquareCanvas(SRule& r);

} // namespace zyntexture::optionrules
