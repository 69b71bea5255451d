// A doubly linked list of strings whose nodes come from the list's own pool,
// nBlockSize nodes at a time. The pool is released by RemoveAll and by the
// destructor; a removed node is not returned to the heap before then.
#pragma once

#include "CString.h"

struct __POSITION;
typedef __POSITION* POSITION;

class CStringList {
public:
    explicit CStringList(int nBlockSize = 10);
    ~CStringList();
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    POSITION AddTail(const CString& s);
    void RemoveAll();

    POSITION GetHeadPosition() const;
    // The string at pos; pos moves on to the next node, or null at the tail.
    CString& GetNext(POSITION& pos) const;

private:
    struct Node;
    struct Block;
    Node* NewNode();

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    Node* m_pFree = nullptr;
    Block* m_pBlocks = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
};
