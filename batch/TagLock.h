#pragma once
// Locking a tag for good once it has verified, through reader entries whose arguments are
// known: a T55x7 rewrites the blocks it sends as they read, then block 0, each with its lock
// bit (or, protected by a password, block 7 with the key and block 0 in password mode); a
// HITAG S sets the lock bits of the pages it sends in its configuration page, then the bit
// that freezes the configuration page itself. An EM4305 locks its words only through a
// command whose arguments the reader library leaves unsaid, so it is never locked here.
#include "batch/IdentityKind.h"

#include <array>
#include <optional>
#include <string>

class CReaderGate;

struct LockSettings {
    bool lock = false;                                     // "Lock after verify"
    std::optional<std::array<unsigned char, 4>> password;  // T55x7: "Password-protect after verify"
};

// Whether tags of this chip type can be locked, or protected by a password.
bool LockOffered(ChipType chip);
bool PasswordProtectionOffered(ChipType chip);

// Locks (or protects) the tag on the antenna, which has just verified: the data first, the
// configuration last. 0 when every step took; otherwise the status of the step that failed,
// and the tag may be locked in part.
int LockTag(CReaderGate& reader, ChipType chip, const LockSettings& settings);

// Whether the tag on the antenna shows the lock: a write of its configuration as it reads is
// refused (T55x7; read with the password when protected), or the lock bits read back set
// (HITAG S).
bool LockShows(CReaderGate& reader, ChipType chip, const LockSettings& settings);

// Whether no write can change the identity the tag on the antenna sends: a write of its first
// data block as it reads is refused by a tag that still answers (T55x7: locked, or protected by
// a password), or the lock bits of its data pages read back set (HITAG S). Such a tag was locked
// with its identity, or left half-locked; it can never be written.
bool IdentityLocked(CReaderGate& reader, ChipType chip);

// How the production record names a protection password without giving it away: the first
// four hexadecimal digits of a hash of it, enough to tell two keys apart on a line.
std::string KeyLabel(const std::array<unsigned char, 4>& password);
