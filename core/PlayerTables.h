#pragma once

// Tables the player keeps beside its display list and classic interpreter:
// the cache of gradient colour ramps shared by all fills of the same
// gradient (GradientRampCache.h), and the binding of classic variable names to the text fields
// that show them.

#include "core/GradientRampCache.h"
#include "platform/HashTable.h"

#include <cstdint>

class CorePlayer;


// Text fields bound to a variable name form a chain through this link.
class BoundTextField {
public:
    BoundTextField* m_nextBoundField = nullptr;
};

// Variable name (case-insensitive, owned copies) to the first text field
// bound to it.
class EditTextTable : public StringHashTable {
public:
    EditTextTable();
    BoundTextField* Find(const char* name);
    void Bind(const char* name, BoundTextField* field);
    void Unbind(const char* name, BoundTextField* field);
};
