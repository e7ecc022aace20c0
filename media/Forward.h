#pragma once

// Forward declarations of the sound library's types, and of the player types
// it only holds pointers to.

class CorePlayer;
class PlatformGlobals;
class SoundDecompressor;
class SoundDecompressorSet;
struct MP3FrameDescription;
struct ResampleFilter;
struct SoundFormat;
