// The root of the framework's classes. Its run-time class record names the
// class, its size and its base, so that a class can be asked what it is.
#pragma once

#include "AfxTypes.h"

class CObject;
class CArchive;
class CDumpContext;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                      // 0xFFFF: the class is not serialised
    CObject* (*m_pfnCreateObject)();     // null: the class cannot be created by name
    const CRuntimeClass* m_pBaseClass;
    const CRuntimeClass* m_pNextClass;   // no class list is kept, so always null

    bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Nothing is ever serialised and there are no diagnostics builds, so the
    // three hooks do nothing; they exist so that derived classes keep the
    // usual shape.
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    bool IsKindOf(const CRuntimeClass* pClass) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                \
public:                                                            \
    static const CRuntimeClass class##class_name;                  \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                            \
    const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), 0xFFFF, \
                                                         nullptr, RUNTIME_CLASS(base_class_name), \
                                                         nullptr};                                \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
