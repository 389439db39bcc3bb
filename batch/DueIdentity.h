#pragma once
#include "batch/IdentityKind.h"

#include <cstddef>
#include <string>
#include <vector>

// The identity a batch writes next: from the first one, increasing or repeated, or entry by entry
// from an ID list. The series keeps it and tells the engine what to write.
class CDueIdentity {
public:
    // The kind must outlive it.
    explicit CDueIdentity(const CIdentityKind& kind) : m_kind(kind) {}

    void StartFrom(const IdentityBytes& first, bool increase);
    // The list's entries in order, from the one at position from. It keeps a reference: the list
    // must stay unchanged until the batch ends. False when no entry is there.
    bool StartList(const std::vector<std::string>& list, std::size_t from = 0);

    const IdentityBytes& Identity() const { return m_identity; }
    // A list: the position of the entry due (the entries done before it, counted or skipped), and
    // the entry's text; the list's size once every entry is done.
    std::size_t Position() const { return m_position; }
    const std::string& Entry() const { return m_list->at(m_position); }
    bool LastEntry() const { return m_list && m_position + 1 == m_list->size(); }

    // The identity due went on a tag or is passed over: the next one becomes due (the same one
    // when not increasing); false when it was the list's last entry.
    bool Next();

private:
    const CIdentityKind& m_kind;
    IdentityBytes m_identity;
    bool m_increase = false;
    const std::vector<std::string>* m_list = nullptr;
    std::size_t m_position = 0;
};
