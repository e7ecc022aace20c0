#pragma once

// Forward declarations of the vxgc library's types, and of the
// names its headers use before they are defined, in one place.

namespace VXgc {

class FixedAlloc;
class GC;
struct GCConfig;
class GCEnterScope;
class GCEntryFrame;
class GCHeap;
class GCHooks;
class GCRoot;
class GCSamplerHooks;
class GCWeakRef;
class RCObject;
class StackSegmentRoot;

} // namespace VXgc
