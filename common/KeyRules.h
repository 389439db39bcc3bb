#pragma once
#include <optional>

// Which keystrokes each kind of filtering edit field lets through to the edit
// control. Characters decide what text can be typed; key-downs decide whether
// editing keys such as Delete, the arrows, Home, End and Insert act at all.
enum class EditFieldKind { Hex, Dec, Display };

// The character the edit control should receive for a typed character code, or
// nothing when the character is discarded. Hex fields turn "a"-"f" into "A"-"F".
std::optional<unsigned> FilterTypedChar(EditFieldKind kind, unsigned code);

// Whether a key-down with this virtual-key code reaches the edit control.
bool AcceptsKeyDown(EditFieldKind kind, unsigned virtualKey);
