/*
 * Forms the root of the runtime class chain, in which each class points to its base, and answers
 * type questions by climbing it.
 */
#include "CObject.h"

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    // Starts at the class itself, so a class counts as derived from itself.
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
        if (p == pBaseClass) return true;
    return false;
}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
