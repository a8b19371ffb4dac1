// The group table.
#include "QonG/QonGDPGroupTable.h"

// Constant rows, one per develop-parameter group, that steer the shared INI reading and writing. A
// row is picked by its QonGDPGroup index, as in QonGDPGroupTable[QON_DP_SAT], so the rows must
// stay in the order of that enumeration. QonGDPReadGroup and QonGDPWriteGroup find the method
// under methodSection and methodKey and build preset section names from prefix: "DG_" and
// "RELATIVE_CAMERA" give "DG_RELATIVE_CAMERA". They take count and default from the set class
// instead, so both places must agree. Key spelling differs by row: CL has "Method".
const QonGDPGroupInfo QonGDPGroupTable[QON_DP_GROUP_COUNT] = {
    {"QonGDPTmc", "QonGDPSetTmc", 4, 0, "TMC_NONE", "TMC_METHOD", "TMC_", "METHOD", -1},
    {"QonGDPDA", "QonGDPSetDA", 9, 6, "DA_MORVELIN16", "DA_METHOD", "DA_", "METHOD", -1},
    {"QonGDPDC", "QonGDPSetDC", 4, 2, "ZC_FIXAVG", "ZC_METHOD", "ZC_", "METHOD", -1},
    {"QonGDPNonLinear", "QonGDPSetNonLinear", 2, 0, "NL_NONE", "NL_METHOD", "NL_", "METHOD", -1},
    {"QonGDPBrightness", "QonGDPSetBrightness", 2, 0, "DG_RELATIVE_CAMERA", "DG_METHOD", "DG_", "METHOD", 1},
    {"QonGDPWB", "QonGDPSetWB", 46, 0, "WB_NONE", "WB_METHOD", "WB_", "METHOD", 3},
    {"QonGDPSharp", "QonGDPSetSharp", 12, 0, "SHARP_NONE", "SHARP_METHOD", "SHARP_", "METHOD", -1},
    {"QonGDPTone", "QonGDPSetTone", 21, 0, "TONE_NONE", "TONE_METHOD", "TONE_", "METHOD", -1},
    {"QonGDPCM", "QonGDPSetCM", 45, 0, "CM_NOTHING", "CM_METHOD", "CM_", "METHOD", -1},
    {"QonGDPSat", "QonGDPSetSat", 13, 0, "SAT_NONE", "SAT_METHOD", "SAT_", "METHOD", -1},
    {"QonGDPShad", "QonGDPSetShad", 13, 0, "SHAD_NONE", "SHAD_METHOD", "SHAD_", "METHOD", -1},
    {"QonGDPDist", "QonGDPSetDist", 12, 0, "DIST_NONE", "DIST_METHOD", "DIST_", "METHOD", -1},
    {"QonGDPUserTone", "QonGDPSetUserTone", 2, 0, "UTONE_NONE", "UTONE_METHOD", "UTONE_", "METHOD", -1},
    {"QonGDPCL", "QonGDPSetCL", 5, 3, "CL_PRESET_HUESAVE_MID", "CL_METHOD", "CL_", "Method", -1},
    {"QonGDPRB", "QonGDPSetRB", 12, 0, "RB_NONE", "RB_METHOD", "RB_", "METHOD", -1},
    {"QonGDPHotPixel", "QonGDPSetHotPixel", 6, 0, "HOTPIXEL_NONE", "HOTPIXEL_METHOD", "HOTPIXEL_", "METHOD", -1},
    {"QonGDPRotAffine", "QonGDPSetRotAffine", 2, 0, "ROTAFFINE_NONE", "ROTAFFINE_METHOD", "ROTAFFINE_", "METHOD", -1},
};
