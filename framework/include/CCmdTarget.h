// Message maps. Each class that handles messages has a table of entries
// (message, notification code, control id, handler) and a link to its base
// class's table; a message goes to the first entry that matches, searching
// the class's own table first and then up the chain of bases.
//
// Each entry's handler is a plain function generated from a template for the
// handler's signature (AfxMsgThunk below), so a handler of the wrong shape is
// a compile error instead of a cast that calls it with garbage.
#pragma once

#include "CObject.h"

class CCmdTarget;

typedef LRESULT (*AFX_MSGHANDLER)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // 0 ends the table
    UINT nCode;     // WM_COMMAND only: the notification code
    UINT nID;       // WM_COMMAND only: the control or command id
    AFX_MSGHANDLER pfnHandler;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null at the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The entry that handles message (with wParam for WM_COMMAND), or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, WPARAM wParam) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

namespace AfxMsgThunk {
template <class T, auto pfn>
LRESULT Void(CCmdTarget* p, WPARAM, LPARAM) {
    (static_cast<T*>(p)->*pfn)();
    return 0;
}
template <class T, auto pfn>
LRESULT Uint(CCmdTarget* p, WPARAM wParam, LPARAM) {
    (static_cast<T*>(p)->*pfn)(static_cast<UINT>(wParam));
    return 0;
}
template <class T, auto pfn>
LRESULT UintLparam(CCmdTarget* p, WPARAM wParam, LPARAM lParam) {
    (static_cast<T*>(p)->*pfn)(static_cast<UINT>(wParam), lParam);
    return 0;
}
template <class T, auto pfn>
LRESULT Handle(CCmdTarget* p, WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((static_cast<T*>(p)->*pfn)());
}
}  // namespace AfxMsgThunk

#define afx_msg

#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const AFX_MSGMAP* GetThisMessageMap();         \
                                                          \
public:                                                   \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }    \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                    \
        using ThisClass [[maybe_unused]] = theClass;                                     \
        typedef baseClass TheBaseClass;                                                  \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                                \
    {0, 0, 0, nullptr}};                                                                 \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries};    \
    return &messageMap;                                                                  \
    }

#define AFX_COMMAND_ENTRY(code, id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), &AfxMsgThunk::Void<ThisClass, &ThisClass::memberFxn>},

#define ON_COMMAND(id, memberFxn) AFX_COMMAND_ENTRY(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) AFX_COMMAND_ENTRY(BN_CLICKED, id, memberFxn)
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &AfxMsgThunk::Void<ThisClass, &ThisClass::OnPaint>},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, &AfxMsgThunk::Void<ThisClass, &ThisClass::OnDestroy>},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, &AfxMsgThunk::Uint<ThisClass, &ThisClass::OnTimer>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, &AfxMsgThunk::UintLparam<ThisClass, &ThisClass::OnSysCommand>},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, &AfxMsgThunk::Handle<ThisClass, &ThisClass::OnQueryDragIcon>},
