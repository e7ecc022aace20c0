#pragma once

// SWF tag codes. One list, expanded into the `stag` constants and into the
// tag-name table (one text per code from 0 to 91; codes without a name have
// an empty text, and 44 repeats DefineButton2's).

#include <cstdint>

#define VIREO_SWF_TAGS(TAG)                                                                              \
    TAG(0, End) TAG(1, ShowFrame) TAG(2, DefineShape) TAG(3, FreeCharacter) TAG(4, PlaceObject)          \
    TAG(5, RemoveObject) TAG(6, DefineBits) TAG(7, DefineButton) TAG(8, JPEGTables)                      \
    TAG(9, SetBackgroundColor) TAG(10, DefineFont) TAG(11, DefineText) TAG(12, DoAction)                 \
    TAG(13, DefineFontInfo) TAG(14, DefineSound) TAG(15, StartSound) TAG(16, StopSound)                  \
    TAG(17, DefineButtonSound) TAG(18, SoundStreamHead) TAG(19, SoundStreamBlock)                        \
    TAG(20, DefineBitsLossless) TAG(21, DefineBitsJPEG2) TAG(22, DefineShape2)                           \
    TAG(23, DefineButtonCxform) TAG(24, Protect) TAG(25, PathsArePostScript) TAG(26, PlaceObject2)       \
    TAG(28, RemoveObject2) TAG(29, SyncFrame) TAG(30, FreeAll) TAG(32, DefineShape3)                     \
    TAG(33, DefineText2) TAG(34, DefineButton2) TAG(35, DefineBitsJPEG3) TAG(36, DefineBitsLossless2)    \
    TAG(37, DefineEditText) TAG(38, DefineMouseTarget) TAG(39, DefineSprite) TAG(40, NameCharacter)     \
    TAG(41, ProductInfo) TAG(42, DefineTextFormat) TAG(43, FrameLabel) TAG(45, SoundStreamHead2)        \
    TAG(46, DefineMorphShape) TAG(47, FrameTag) TAG(48, DefineFont2) TAG(49, GenCommand)                \
    TAG(50, DefineCommandObj) TAG(51, CharacterSet) TAG(52, FontRef) TAG(53, DefineFunction)            \
    TAG(54, PlaceFunction) TAG(55, GenTagObject) TAG(56, ExportAssets) TAG(57, ImportAssets)            \
    TAG(58, EnableDebugger) TAG(59, DoInitAction) TAG(60, DefineVideoStream) TAG(61, VideoFrame)        \
    TAG(62, DefineFontInfo2) TAG(63, DebugID) TAG(64, EnableDebugger2) TAG(65, ScriptLimits)            \
    TAG(66, SetTabIndex) TAG(69, FileAttributes) TAG(70, PlaceObject3) TAG(71, ImportAssets2)           \
    TAG(72, DoABC) TAG(73, DefineFontAlignZones) TAG(74, CSMSettings) TAG(75, DefineFont3)              \
    TAG(76, SymbolClass) TAG(77, Metadata) TAG(78, DefineScalingGrid) TAG(79, DefineDeviceVideo)        \
    TAG(82, DoABC2) TAG(83, DefineShape4) TAG(84, DefineMorphShape2) TAG(85, PlaceImagePrivate)         \
    TAG(86, DefineSceneAndFrameLabelData) TAG(87, DefineBinaryData) TAG(88, DefineFontName)             \
    TAG(89, StartSound2) TAG(90, DefineBitsJPEG4) TAG(91, DefineFont4)

enum SwfTagCode : int {
#define VIREO_TAG_ENUM(code, name) stag##name = code,
    VIREO_SWF_TAGS(VIREO_TAG_ENUM)
#undef VIREO_TAG_ENUM
    // The sound definition that the loader writes around a loaded MP3 file.
    kTagLoadedMp3Sound = 1022,
};

// The tag-name table's text for a code ("" for codes without a name and for
// codes above 91).
const char* SwfTagName(int code);
