/*
 * Keeps strings in a doubly linked list whose nodes are carved from blocks and handed out through
 * a free list threaded on pNext. AddTail takes a node, constructs the string in its raw bytes and
 * links it last; RemoveAll destroys the strings, then frees the blocks. A POSITION is a node
 * pointer in disguise, so RemoveAll invalidates it.
 */
#include "CStringList.h"

#include <new>

#include "CException.h"

struct CStringList::Node {
    Node* pNext;
    Node* pPrev;
    alignas(CString) unsigned char data[sizeof(CString)];
    CString& Value() { return *reinterpret_cast<CString*>(data); }
};

// A block's nodes follow its header in the same allocation.
struct CStringList::Block {
    Block* pNext;
    Node* Nodes() { return reinterpret_cast<Node*>(this + 1); }
};

CStringList::CStringList(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

CStringList::~CStringList() { RemoveAll(); }

CStringList::Node* CStringList::NewNode() {
    if (m_pFree == nullptr) {
        void* raw = ::operator new(sizeof(Block) + sizeof(Node) * static_cast<size_t>(m_nBlockSize), std::nothrow);
        if (raw == nullptr) AfxThrowMemoryException();
        Block* pBlock = static_cast<Block*>(raw);
        pBlock->pNext = m_pBlocks;
        m_pBlocks = pBlock;
        Node* nodes = pBlock->Nodes();
        // Pushing from the last node down leaves node 0 on top, so a new block is used in address
        // order.
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            nodes[i].pNext = m_pFree;
            m_pFree = &nodes[i];
        }
    }
    Node* pNode = m_pFree;
    m_pFree = pNode->pNext;
    return pNode;
}

POSITION CStringList::AddTail(const CString& s) {
    Node* pNode = NewNode();
    try {
        new (pNode->data) CString(s);
    } catch (const std::bad_alloc&) {
        // The node is not linked yet, so putting it back leaves the list as it was before the
        // call.
        pNode->pNext = m_pFree;
        m_pFree = pNode;
        AfxThrowMemoryException();
    }
    pNode->pNext = nullptr;
    pNode->pPrev = m_pTail;
    if (m_pTail) m_pTail->pNext = pNode;
    else m_pHead = pNode;
    m_pTail = pNode;
    ++m_nCount;
    return reinterpret_cast<POSITION>(pNode);
}

void CStringList::RemoveAll() {
    // Freeing a block runs no destructors, so the strings must go first, while the links can still
    // be read.
    for (Node* pNode = m_pHead; pNode; pNode = pNode->pNext) pNode->Value().~CString();
    while (m_pBlocks) {
        Block* pNext = m_pBlocks->pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = pNext;
    }
    m_pHead = m_pTail = m_pFree = nullptr;
    m_nCount = 0;
}

POSITION CStringList::GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pHead); }

CString& CStringList::GetNext(POSITION& pos) const {
    Node* pNode = reinterpret_cast<Node*>(pos);
    pos = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->Value();
}
