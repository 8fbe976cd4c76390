// The validation rules of the options, one per option row of the option table:
// each turns its option's parameters into typed values, or appends the error to
// the run log and returns false.
#pragma once

namespace zyntexture::optionrules {

struct SRule;

bool RuleAlpha(SRule& r);
bool RuleBlue(SRule& r);
bool RuleBorder(SRule& r);
bool RuleCube(SRule& r);
bool RuleDecompress(SRule& r);
bool RuleDiff(SRule& r);
bool RuleEquiToCube(SRule& r);
bool RuleFlip(SRule& r);
bool RuleFormat(SRule& r);
bool RuleGreen(SRule& r);
bool RuleHelp(SRule& r);
bool RuleIBLDiffuse(SRule& r);
bool RuleIBLSpecular(SRule& r);
bool RuleInput(SRule& r);
bool RuleInputColourSpace(SRule& r);
bool RuleJobs(SRule& r);
bool RuleMaxRange(SRule& r);
bool RuleMipFilter(SRule& r);
bool RuleMipMaps(SRule& r);
bool RuleNormalMap(SRule& r);
bool RuleNothing(SRule& r);
bool RuleOffsetCanvas(SRule& r);
bool RuleOutput(SRule& r);
bool RulePad(SRule& r);
bool RulePowerOfTwo(SRule& r);
bool RulePowerOfTwoCanvas(SRule& r);
bool RuleQuality(SRule& r);
bool RuleRed(SRule& r);
bool RuleResize(SRule& r);
bool RuleResizeCanvas(SRule& r);
bool RuleResizeFilter(SRule& r);
bool RuleRotate(SRule& r);
bool RuleSetsFlag(SRule& r);
bool RuleSquare(SRule& r);
bool RuleSquareCanvas(SRule& r);

} // namespace zyntexture::optionrules
