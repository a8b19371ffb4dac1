// The label table, kept in UTF-8 in the source and converted to code page
// 932 once, on first use.
//
// Entries 0, 7, 10, 11, 13, 14 and 15, 16, 20, 22, 55, 120, 121, 124, 125,
// 130, 145, 150, 158, 179, 201, 209 and 235 are the program's fixed Japanese
// texts; the other Japanese entries are our translations of the English
// ones, each keeping its twin's printf placeholders, in order, and its
// leading blanks (section headings none, group headings two, item labels
// four). Entries 1 to 6, 8, 128, 129, 141, 142, 147, 148 and 172 to 176 are
// the same in both languages.
#include "QonG/QonGInfoLabel.h"

#include <array>
#include <cstring>

#include "platform/CodePage.h"

namespace {

// One language's share of the table, and the stride that selects a language: text n sits at
// language * 243 + n, so Japanese fills 0 to 242 and English 243 to 485. The array below, the
// converted table and the range check in GetInfoLabelText all take their size from this constant.
// A text added to one block alone shifts the ones after it, so a new label needs a Japanese and an
// English entry at the same position and a larger kInfoLabelCount. Surplus entries do not compile;
// missing ones leave null pointers at the end, which come out as empty texts.
constexpr int32_t kCount = QonGStringTable::kInfoLabelCount;

// Language by language: entry language * 243 + n.
const char* const kTextsUtf8[2 * kCount] = {
    // Japanese
    "ファイル種別：",  // 0
    "TIFF(Exif)",  // 1
    "TIFF",  // 2
    "TIFF 16bit",  // 3
    "JPEG(Exif422, ",  // 4
    "JPEG(Exif420, ",  // 5
    "JPEG(YCC444,w/Exif-IFD, ",  // 6
    "品質係数=%d",  // 7
    "%ddpi), ",  // 8
    "回転：",  // 9
    "○, ",  // 10
    "×, ",  // 11
    "ICC：",  // 12
    ", sRGBで現像",  // 13
    ", AdobeRGBで現像",  // 14
    "ファイル情報",  // 15
    "    ファイル名",  // 16
    "    ファイルサイズ",  // 17
    "    フォルダ",  // 18
    "    更新日時",  // 19
    "タグ情報",  // 20
    "  画像データの構造に関するタグ",  // 21
    "    画像の幅",  // 22
    "    画像の高さ",  // 23
    "    画素のビット数",  // 24
    "    圧縮の種類",  // 25
    "    画素構成",  // 26
    "    画像方向",  // 27
    "    コンポーネント数",  // 28
    "    画像データの並び",  // 29
    "    YCCの画素構成(Cの間引き率)",  // 30
    "    YCCの画素構成(YとCの位置)",  // 31
    "    画像の幅の解像度",  // 32
    "    画像の高さの解像度",  // 33
    "    画像の幅と高さの解像度の単位",  // 34
    "  記録位置に関するタグ",  // 35
    "    画像データのロケーション",  // 36
    "    ストリップ中のライン数",  // 37
    "    ストリップのデータ量",  // 38
    "    JPEGのSOIへのオフセット",  // 39
    "    JPEGデータのバイト数",  // 40
    "  画像データの特性に関するタグ",  // 41
    "    再生階調カーブ特性",  // 42
    "    参照白色点の色度座標値",  // 43
    "    原色の色度座標値",  // 44
    "    色変換マトリクス係数",  // 45
    "    参照黒色点値と参照白色点値",  // 46
    "  その他のタグ",  // 47
    "    ファイル変更日時",  // 48
    "    画像タイトル",  // 49
    "    画像入力機器のメーカー名",  // 50
    "    画像入力機器のモデル名",  // 51
    "    使用ソフトウェア名",  // 52
    "    作者名",  // 53
    "    撮影著作権者／編集著作権者",  // 54
    "Exif タグ情報",  // 55
    "  バージョンに関するタグ",  // 56
    "    Exifバージョン",  // 57
    "    対応フラッシュピックスバージョン",  // 58
    "  画像データの特性に関するタグ",  // 59
    "    色空間情報",  // 60
    "  構造に関するタグ",  // 61
    "    各コンポーネントの意味",  // 62
    "    画像圧縮モード",  // 63
    "    実効画像幅",  // 64
    "    実効画像高さ",  // 65
    "  ユーザ情報に関するタグ",  // 66
    "    メーカーノート",  // 67
    "    ユーザコメント",  // 68
    "  関連ファイル情報に関するタグ",  // 69
    "    関連音声ファイル",  // 70
    "  日時に関するタグ",  // 71
    "    原画像データの生成日時",  // 72
    "    デジタルデータの作成日時",  // 73
    "    日時のサブセック",  // 74
    "    原画像データ生成日時のサブセック",  // 75
    "    デジタルデータ作成日時のサブセック",  // 76
    "  撮影条件に関するタグ",  // 77
    "    露出時間",  // 78
    "    Fナンバー",  // 79
    "    露出プログラム",  // 80
    "    スペクトル感度",  // 81
    "    ISOスピードレート",  // 82
    "    光電変換関数",  // 83
    "    シャッタースピード",  // 84
    "    絞り値",  // 85
    "    輝度値",  // 86
    "    露光補正値",  // 87
    "    レンズ最小F値",  // 88
    "    被写体距離",  // 89
    "    測光方式",  // 90
    "    光源",  // 91
    "    フラッシュ",  // 92
    "    レンズ焦点距離",  // 93
    "    被写体領域",  // 94
    "    フラッシュ強度",  // 95
    "    空間周波数応答",  // 96
    "    焦点面の幅の解像度",  // 97
    "    焦点面の高さの解像度",  // 98
    "    焦点面解像度単位",  // 99
    "    被写体位置",  // 100
    "    露出インデックス",  // 101
    "    センサー方式",  // 102
    "    ファイルソース",  // 103
    "    シーンタイプ",  // 104
    "    CFAパターン",  // 105
    "    個別画像処理",  // 106
    "    露出モード",  // 107
    "    ホワイトバランス",  // 108
    "    デジタルズーム倍率",  // 109
    "    35mm換算レンズ焦点距離",  // 110
    "    撮影シーンタイプ",  // 111
    "    ゲイン制御",  // 112
    "    撮影コントラスト",  // 113
    "    撮影彩度",  // 114
    "    撮影シャープネス",  // 115
    "    撮影条件記述情報",  // 116
    "    被写体距離レンジ",  // 117
    "  その他のタグ",  // 118
    "    画像ユニークID",  // 119
    "項目名",  // 120
    "ID",  // 121
    "タイプ",  // 122
    "個数",  // 123
    "情報",  // 124
    "予約(%d)",  // 125
    "非圧縮",  // 126
    "JPEG圧縮",  // 127
    "RGB",  // 128
    "YCbCr",  // 129
    "回転なし (%d)",  // 130
    "左右反転 (%d)",  // 131
    "180度回転 (%d)",  // 132
    "上下反転 (%d)",  // 133
    "右90度回転 + 左右反転 (%d)",  // 134
    "右90度回転 (%d)",  // 135
    "左90度回転 + 左右反転 (%d)",  // 136
    "左90度回転 (%d)",  // 137
    "点順次形式",  // 138
    "面順次形式",  // 139
    "予約(%d,%d)",  // 140
    "YCbCr 4:2:2",  // 141
    "YCbCr 4:2:0",  // 142
    "中心",  // 143
    "一致",  // 144
    "インチ",  // 145
    "センチメートル",  // 146
    "sRGB",  // 147
    "Uncalibrated",  // 148
    "予約(%d %d %d %d)",  // 149
    "不明",  // 150
    "平均",  // 151
    "中央重点",  // 152
    "スポット",  // 153
    "マルチスポット",  // 154
    "分割測光",  // 155
    "部分測光",  // 156
    "その他",  // 157
    "昼光",  // 158
    "蛍光灯",  // 159
    "タングステン(白熱灯)",  // 160
    "フラッシュ",  // 161
    "晴天",  // 162
    "曇天",  // 163
    "日陰",  // 164
    "昼光色蛍光灯(D5700-7100K)",  // 165
    "昼白色蛍光灯(N4600-5400K)",  // 166
    "白色蛍光灯(W3900-4500K)",  // 167
    "温白色蛍光灯(WW3200-3700K)",  // 168
    "標準光A",  // 169
    "標準光B",  // 170
    "標準光C",  // 171
    "D55",  // 172
    "D65",  // 173
    "D75",  // 174
    "D50",  // 175
    "ISO studio tungsten",  // 176
    "その他の光源",  // 177
    "予約",  // 178
    "ストロボ発光せず",  // 179
    "ストロボ発光",  // 180
    "ストロボ反射光検出せず",  // 181
    "ストロボ反射光検出",  // 182
    "ストロボ発光、強制発光モード",  // 183
    "ストロボ発光、強制発光モード、反射光検出せず",  // 184
    "ストロボ発光、強制発光モード、反射光検出",  // 185
    "ストロボ発光せず、強制発光モード",  // 186
    "ストロボ発光せず、オートモード",  // 187
    "ストロボ発光、オートモード",  // 188
    "ストロボ発光、オートモード、反射光検出せず",  // 189
    "ストロボ発光、オートモード、反射光検出",  // 190
    "ストロボ機能なし",  // 191
    "ストロボ発光、赤目軽減モード",  // 192
    "ストロボ発光、赤目軽減モード、反射光検出せず",  // 193
    "ストロボ発光、赤目軽減モード、反射光検出",  // 194
    "ストロボ発光、強制発光モード、赤目軽減モード",  // 195
    "ストロボ発光、強制発光モード、赤目軽減モード、反射光検出せず",  // 196
    "ストロボ発光、強制発光モード、赤目軽減モード、反射光検出",  // 197
    "ストロボ発光、オートモード、赤目軽減モード",  // 198
    "ストロボ発光、オートモード、反射光検出せず、赤目軽減モード",  // 199
    "ストロボ発光、オートモード、反射光検出、赤目軽減モード",  // 200
    "未定義",  // 201
    "単板カラーセンサー",  // 202
    "2板カラーセンサー",  // 203
    "3板カラーセンサー",  // 204
    "色順次カラーセンサー",  // 205
    "3線リニアセンサー",  // 206
    "色順次リニアセンサー",  // 207
    "直接撮影された画像",  // 208
    "通常処理",  // 209
    "特殊処理",  // 210
    "露出自動",  // 211
    "露出マニュアル",  // 212
    "オートブラケット",  // 213
    "ホワイトバランス自動",  // 214
    "ホワイトバランスマニュアル",  // 215
    "未使用",  // 216
    "標準",  // 217
    "風景",  // 218
    "人物",  // 219
    "夜景",  // 220
    "なし",  // 221
    "弱い増感",  // 222
    "強い増感",  // 223
    "弱い減感",  // 224
    "強い減感",  // 225
    "軟調",  // 226
    "硬調",  // 227
    "低彩度",  // 228
    "高彩度",  // 229
    "弱い",  // 230
    "強い",  // 231
    "マクロ",  // 232
    "近景",  // 233
    "遠景",  // 234
    "マニュアル",  // 235
    "ノーマルプログラム",  // 236
    "絞り優先",  // 237
    "シャッター優先",  // 238
    "クリエイティブプログラム(被写界深度優先)",  // 239
    "アクションプログラム(シャッター速度優先)",  // 240
    "ポートレートモード(近接撮影で背景をぼかす)",  // 241
    "ランドスケープモード(風景撮影で背景にピント)",  // 242
    // English
    "File type:",  // 0
    "TIFF(Exif)",  // 1
    "TIFF",  // 2
    "TIFF 16bit",  // 3
    "JPEG(Exif422, ",  // 4
    "JPEG(Exif420, ",  // 5
    "JPEG(YCC444,w/Exif-IFD, ",  // 6
    "JPEG quality=%d",  // 7
    "%ddpi), ",  // 8
    "Rotation:",  // 9
    "Valid, ",  // 10
    "Invalid, ",  // 11
    "ICC:",  // 12
    ", w/sRGB",  // 13
    ", w/AdobeRGB",  // 14
    "File information",  // 15
    "    File name",  // 16
    "    File size",  // 17
    "    Folder",  // 18
    "    Update time",  // 19
    "Tag information",  // 20
    "  Tags relating to image data structure",  // 21
    "    ImageWidth",  // 22
    "    ImageLength",  // 23
    "    BitsPerSample",  // 24
    "    Compression",  // 25
    "    Photometricinterpretation",  // 26
    "    Orientation",  // 27
    "    SamplesPerPixel",  // 28
    "    PlanarConfiguration",  // 29
    "    YCbCrSubSampling",  // 30
    "    YCbCrPositioning",  // 31
    "    XResolution",  // 32
    "    YResolution",  // 33
    "    ResolutionUnit",  // 34
    "  Tags relating to recording offset",  // 35
    "    StripOffsets",  // 36
    "    RowsPerStrip",  // 37
    "    StripByteCounts",  // 38
    "    JPEGInterchangeFormat",  // 39
    "    JPEGInterchangeFormatLength",  // 40
    "  Tags relating to image data characteristics",  // 41
    "    TransferFunction",  // 42
    "    WhitePoint",  // 43
    "    PrimaryChromaticities",  // 44
    "    YCbCrCoefficients",  // 45
    "    ReferenceBlackWhite",  // 46
    "  Other tags",  // 47
    "    DateTime",  // 48
    "    ImageDescription",  // 49
    "    Make",  // 50
    "    Model",  // 51
    "    SoftWare",  // 52
    "    Artist",  // 53
    "    Copyright",  // 54
    "Exif tag information",  // 55
    "  Tags Relating to Version",  // 56
    "    ExifVersion",  // 57
    "    FlashpixVersion",  // 58
    "  Tags Relating to Image Data Characteristics",  // 59
    "    ColorSpace",  // 60
    "  Tags Relating to Image Configuration",  // 61
    "    ComponentsConfiguration",  // 62
    "    CompressedBitsPerPixel",  // 63
    "    PixelXDimension",  // 64
    "    PixelYDimension",  // 65
    "  Tags Relating to User Information",  // 66
    "    MakerNote",  // 67
    "    UserComment",  // 68
    "  Tags Relating to Related File Information",  // 69
    "    RelatedSoundFile",  // 70
    "  Tags Relating to Date and Time",  // 71
    "    DateTimeOriginal",  // 72
    "    DateTimeDigitized",  // 73
    "    SubSecTime",  // 74
    "    SubSecTimeOriginal",  // 75
    "    SubSecTimeDigitized",  // 76
    "  Tags Relating to Picture-Taking Conditions",  // 77
    "    ExposureTime",  // 78
    "    FNumber",  // 79
    "    ExposureProgram",  // 80
    "    SpectralSensitivity",  // 81
    "    ISOSpeedRatings",  // 82
    "    OECF",  // 83
    "    ShutterSpeedValue",  // 84
    "    ApertureValue",  // 85
    "    BrightnessValue",  // 86
    "    ExposureBiasValue",  // 87
    "    MaxApertureValue",  // 88
    "    SubjectDistance",  // 89
    "    MeteringMode",  // 90
    "    LightSource",  // 91
    "    Flash",  // 92
    "    FocalLength",  // 93
    "    SubjectArea",  // 94
    "    FlashEnergy",  // 95
    "    SpatialFrequencyResponse",  // 96
    "    FocalPlaneXResolution",  // 97
    "    FocalPlaneYResolution",  // 98
    "    FocalPlaneResolutionUnit",  // 99
    "    SubjectLocation",  // 100
    "    ExposureIndex",  // 101
    "    SensingMethod",  // 102
    "    FileSource",  // 103
    "    SceneType",  // 104
    "    CFAPattern",  // 105
    "    CustomRendered",  // 106
    "    ExposureMode",  // 107
    "    WhiteBalance",  // 108
    "    DigitalZoomRatio",  // 109
    "    FocalLengthIn35mmFilm",  // 110
    "    SceneCaptureType",  // 111
    "    GainControl",  // 112
    "    Contrast",  // 113
    "    Saturation",  // 114
    "    Sharpness",  // 115
    "    DeviceSettingDescription",  // 116
    "    SubjectDistanceRange",  // 117
    "  Other Tags",  // 118
    "    ImageUniqueID",  // 119
    "Tag Name",  // 120
    "ID",  // 121
    "Type",  // 122
    "Count",  // 123
    "Information",  // 124
    "reserved(%d)",  // 125
    "uncompressed",  // 126
    "JPEG compression",  // 127
    "RGB",  // 128
    "YCbCr",  // 129
    "no rotation (%d)",  // 130
    "flip horizontal (%d)",  // 131
    "180 degree rotation (%d)",  // 132
    "flip vertical (%d)",  // 133
    "right 90 degree rotation + flip horizontal (%d)",  // 134
    "right 90 degree rotation (%d)",  // 135
    "left 90 degree rotation + flip horizontal (%d)",  // 136
    "left 90 degree rotation (%d)",  // 137
    "chunky format",  // 138
    "planar format",  // 139
    "reserved(%d,%d)",  // 140
    "YCbCr 4:2:2",  // 141
    "YCbCr 4:2:0",  // 142
    "centered",  // 143
    "co-sited",  // 144
    "inches",  // 145
    "centimeters",  // 146
    "sRGB",  // 147
    "Uncalibrated",  // 148
    "reserved(%d %d %d %d)",  // 149
    "unknown",  // 150
    "Average",  // 151
    "CenterWeightedAverage",  // 152
    "Spot",  // 153
    "MultiSpot",  // 154
    "Pattern",  // 155
    "Partial",  // 156
    "other",  // 157
    "Daylight",  // 158
    "Fluorescent",  // 159
    "Tungsten(incandescent light)",  // 160
    "Flash",  // 161
    "Fine weather",  // 162
    "Cloudy weather",  // 163
    "Shade",  // 164
    "Daylight fluorescent(D5700-7100K)",  // 165
    "Day white fluorescent(N4600-5400K)",  // 166
    "Cool white fluorescent(W3900-4500K)",  // 167
    "White fluorescent(WW3200-3700K)",  // 168
    "Standard light A",  // 169
    "Standard light B",  // 170
    "Standard light C",  // 171
    "D55",  // 172
    "D65",  // 173
    "D75",  // 174
    "D50",  // 175
    "ISO studio tungsten",  // 176
    "other light source",  // 177
    "reserved",  // 178
    "Flash did not fire.",  // 179
    "Flash fired.",  // 180
    "Strobe return light not detected.",  // 181
    "Strobe return light detected.",  // 182
    "Flash fired, compulsory flash mode.",  // 183
    "Flash fired, compulsory flash mode, return light not detected",  // 184
    "Flash fired, compulsory flash mode, return light detected",  // 185
    "Flash did not fire, compulsory flash mode",  // 186
    "Flash did not fire, auto mode",  // 187
    "Flash fired, auto mode",  // 188
    "Flash fired, auto mode, return light not detected",  // 189
    "Flash fired, auto mode, return light detected",  // 190
    "No flash function",  // 191
    "Flash fired, red-eye reduction mode",  // 192
    "Flash fired, red-eye reduction mode, return light not detected",  // 193
    "Flash fired, red-eye reduction mode, return light detected",  // 194
    "Flash fired, compulsory flash mode, red-eye reduction mode",  // 195
    "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected",  // 196
    "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected",  // 197
    "Flash fired, auto mode, red-eye reduction mode",  // 198
    "Flash fired, auto mode, return light not detected, red-eye reduction mode",  // 199
    "Flash fired, auto mode, return light detected, red-eye reduction mode",  // 200
    "Not defined",  // 201
    "One-chip color area sensor",  // 202
    "Two-chip color area sensor",  // 203
    "Three-chip color area sensor",  // 204
    "Color sequential area sensor",  // 205
    "Trilinear sensor",  // 206
    "Color sequential linear sensor",  // 207
    "A directly photographed image",  // 208
    "Normal process",  // 209
    "Custom process",  // 210
    "Auto exposure",  // 211
    "Manual exposure",  // 212
    "Auto bracket",  // 213
    "Auto white balance",  // 214
    "Manual white balance",  // 215
    "not used",  // 216
    "Standard",  // 217
    "Landscape",  // 218
    "Portrait",  // 219
    "Night scene",  // 220
    "None",  // 221
    "Low gain up",  // 222
    "High gain up",  // 223
    "Low gain down",  // 224
    "High gain down",  // 225
    "Soft",  // 226
    "Hard",  // 227
    "Low saturation",  // 228
    "High saturation",  // 229
    "Soft",  // 230
    "Hard",  // 231
    "Macro",  // 232
    "Close view",  // 233
    "Distant view",  // 234
    "Manual",  // 235
    "Normal program",  // 236
    "Aperture priority",  // 237
    "Shutter priority",  // 238
    "Creative program (biased toward depth of field)",  // 239
    "Action program (biased toward fast shutter speed)",  // 240
    "Portrait mode (for closeup photos with the background out of focus)",  // 241
    "Landscape mode (for landscape photos with the background in focus)",  // 242
};

// Hands out the converted texts by reference, in the same order as kTextsUtf8, so an index
// computed for one array fits the other. Keeping the table inside the function rather than at
// namespace scope means that it is built by the first caller who needs it, even if that caller
// runs during the start-up of another source file, when namespace-scope objects here might not
// exist yet.
const std::array<std::string, 2 * kCount>& Table() {
  // The language guarantees that a local static is initialised once: a second thread arriving
  // during the build waits until the lambda has returned. If the build throws, for instance for
  // want of memory, the static counts as not initialised and the next call starts over. The lambda
  // must not reach Table() again, directly or through the conversion, because re-entering an
  // initialisation that is still running is undefined behaviour.
  static const std::array<std::string, 2 * kCount> table = [] {
    // A local array of 486 strings, all empty at first. The string objects themselves lie on the
    // stack of whichever thread asks first, which takes several kilobytes with common library
    // layouts, so a thread with a very small stack should not be the one to trigger the build.
    std::array<std::string, 2 * kCount> t;
    // One pass covers both languages, since the blocks lie end to end: i = 9 converts "回転：" and i
    // = 243 + 9 = 252 converts "Rotation:". A text that cannot be converted does not stop the
    // loop; its slot receives the UTF-8 bytes and the remaining entries are still processed.
    for (int32_t i = 0; i < 2 * kCount; ++i) t[i] = QonGTextToCodePage932(kTextsUtf8[i]);
    // Returned by value into the static, so the strings end up owned by the table and no pointer
    // into the local array survives.
    return t;
  }();
  // The table is const and is not written after the build, so readers need no lock. The reference
  // holds until static objects are destroyed at program exit; code running later than that must
  // not use it.
  return table;
}

}  // namespace

// Converts in two steps, UTF-8 to UTF-16 and then UTF-16 to code page 932. The table build uses it
// for each entry, and the header offers it to other sources as well; each call converts afresh and
// keeps nothing. In the result a kana or kanji of these labels takes two bytes instead of three:
// "回転：" shrinks from 9 bytes to 6. ASCII characters keep their byte values, so printf placeholders
// and leading blanks come through unchanged.
std::string QonGTextToCodePage932(const char* utf8) {
  // Null becomes an empty string here, before strlen would read through the pointer. This is also
  // what turns an unfilled table slot into an empty label.
  if (!utf8) return {};
  // The intermediate form. Its length is counted in 16-bit units, not in bytes, and the second
  // step receives exactly that count.
  std::u16string units;
  // Filled by the second step only. On failure it is dropped, whatever it holds by then, so the
  // caller never sees a half-converted text.
  std::string out;
  bool usedDefault = false;
  // The length leaves out the terminating zero, so none is passed on to be converted into an extra
  // character at the end of the result.
  size_t n = std::strlen(utf8);
  // The || fixes the order: the second conversion runs only if the first succeeded, so it never
  // works on units from a failed step. When either fails, the original bytes are returned, and
  // nothing in the result tells the caller so. For a pure ASCII text this makes no difference,
  // because its bytes are the same in both encodings; a Japanese text would still be UTF-8 and
  // would show wrongly where code page 932 is expected.
  if (!plat::MultiByteToUtf16(plat::kCodePageUtf8, utf8, n, units) ||
      !plat::Utf16ToMultiByte(plat::kCodePageShiftJis, units.data(), units.size(), out, &usedDefault))
    return utf8;
  // These are double-byte texts, and the second byte of a character can equal an ASCII one: 予 in
  // "予約(%d)" is 0x97 0x5C, and 0x5C alone is the backslash. Code that searches such a text for a
  // backslash has to step by character. The percent sign, 0x25, cannot be a second byte, so
  // looking for placeholders byte by byte works.
  return out;
}

// Looks up one label: the arguments are checked, the two numbers are folded into one index and the
// converted bytes are copied out. For n = 130 in English the index is 1 * 243 + 130 = 373, "no
// rotation (%d)". Placeholders are handed out as they stand; filling them in is left to the
// caller, who must pass arguments that match the label, such as four integers for number 149.
QonZStringEx2* GetInfoLabelText(QonZStringEx2* out, int32_t n, int32_t language) {
  // A null target is returned as null before anything else, so such a call does not cause the
  // table to be built.
  if (!out) return out;
  // Both numbers need their own check, since a bad one can still give an index inside the array: n
  // = 243 in Japanese would yield 243, the English "File type:", and n = -1 in English would yield
  // 242, the last Japanese text. A language of 2 would start at 486, just past the end. The test
  // comes before Table(), so a refused request does not trigger the conversion either.
  if (n < 0 || n >= kCount || (language != 0 && language != 1)) {
    // The target is cleared rather than left alone, so a caller reusing one string for several
    // labels does not show the previous label again. None of the table's entries is empty, so an
    // empty text points to a refused number or language.
    out->Empty();
    return out;
  }
  *out = Table()[static_cast<size_t>(language * kCount + n)].c_str();
  // The caller's own pointer comes back, which lets the call stand inside a larger expression; no
  // ownership passes with it.
  return out;
}
