#include "batch/DueIdentity.h"

void CDueIdentity::StartFrom(const IdentityBytes& first, bool increase)
{
    m_identity = first;
    m_increase = increase;
    m_list = nullptr;
    m_position = 0;
}

bool CDueIdentity::StartList(const std::vector<std::string>& list, std::size_t from)
{
    if (from >= list.size())
        return false;
    m_list = &list;
    m_position = from;
    m_increase = false;
    m_identity = m_kind.IdentityFromListEntry(list[from]);
    return true;
}

bool CDueIdentity::Next()
{
    if (m_list) {
        if (++m_position == m_list->size())
            return false;
        m_identity = m_kind.IdentityFromListEntry((*m_list)[m_position]);
    } else if (m_increase) {
        m_kind.Increase(m_identity);
    }
    return true;
}
