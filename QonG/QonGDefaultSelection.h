// Choosing the parameter definition that fits a frame's camera. Each
// definition's appendix names the camera it applies to and may name an ISO,
// exposure time or F number (0: any). The camera stage keeps the
// definitions for the camera (exact name first, else the longest name that
// begins the camera's name), or the generic ones (no camera name) for a
// frame without one and for a camera no definition names; later stages keep the definitions that leave their
// value open, each running only while two or more definitions remain.
//
// Definitions are tried in their list order; the library start reads them
// in the order of their file names compared without case, so "the first
// definition" is the first file name in that order.
//
// The merge of presets and the camera presets of a set are members of
// QonGDevelopParam (MergePresets, SetupCameraPresets), defined with these.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonG/QonGDevelopParam.h"

using QonGDefinitionList = QonZBuffer<QonGDevelopParam>;

// Each stage: the sets it takes, copied in order into *out (emptied first).
// 0 when it took one or more, -1 otherwise (also for a count below 1).
//
// Camera stage: with a camera name (blanks trimmed) every set whose trimmed
// name equals it ignoring case; none such: the one set whose name is the
// longest prefix of it ignoring case (the first of equally long ones);
// neither: every set without a camera name (the generic ones). Without an
// appendix or a name: every set without a camera name.
int16_t FilterDefinitionsByCamera(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                                  const QonGDevelopParamAppendix* appendix);
// Value stages: every set whose value is not above 0; given an appendix
// whose value is above 0, also the one set whose value lies nearest to it
// (the first of equally near ones), appended after them.
int16_t FilterDefinitionsByISO(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                               const QonGDevelopParamAppendix* appendix);
int16_t FilterDefinitionsByExposureTime(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                                        const QonGDevelopParamAppendix* appendix);
int16_t FilterDefinitionsByFNumber(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                                   const QonGDevelopParamAppendix* appendix);

// Assigns the best definition for the camera to *target: the camera stage,
// then ISO, exposure time and F number (given no appendix) while two or
// more sets remain. The status of the last stage that ran: the camera
// stage's -1 leaves the target unchanged; a later stage's -1 comes after the
// target took the first set that stage was given.
int16_t SelectDefaultDefinition(QonGDevelopParam* target, const QonGDevelopParam* definitions, int32_t count,
                                const QonGDevelopParamAppendix* appendix);
