// What a collection pass tells about itself while it runs, and how it is
// asked to stop. The Windows dialog runs its passes without one; a window
// that runs the pass on a worker thread shows its progress and stops it when
// the window closes. Every call comes from the thread that runs the pass.
#pragma once

#include <cstdint>

#include "CString.h"

class CCopyProgress {
public:
    virtual ~CCopyProgress() = default;

    // The scan is done and listed nCount files.
    virtual void OnListed(int nCount) { (void)nCount; }
    // The listed file source is about to be opened.
    virtual void OnFileStarted(const CString& source) { (void)source; }
    // The copy of source was written whole: nBytes under name.
    virtual void OnFileCopied(const CString& name, uint32_t nBytes) { (void)name, (void)nBytes; }
    // Asked before each file: true ends the pass there, with every copy made
    // so far complete and the files after it left for a later pass.
    virtual bool IsStopRequested() { return false; }
};
