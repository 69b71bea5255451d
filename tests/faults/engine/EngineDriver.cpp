// The fault suite's driver for the Windows engine, built on the POSIX
// backend: the engine with the test's own tick timer, ticked as the dialog
// ticks it, its reports caught as the dialog would show them.
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "CException.h"
#include "ChangeNotification_linux.h"
#include "FaultDriver.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace faults {

namespace {

// The engine, with a count of the passes that listed the tree and a step
// that runs between a pass's listing and its copies.
class ListingEngine : public TestEngine {
public:
    std::function<void()> afterListing;
    int passes = 0;
    void FindChangedFiles(const CString& directory, const CTime& since, CStringList& list) override {
        TestEngine::FindChangedFiles(directory, since, list);
        if (directory != m_strTargetPath) return;  // a subdirectory of the same scan
        ++passes;
        if (afterListing) afterListing();
    }
};

class EngineWatch : public Watch {
public:
    explicit EngineWatch(const CTime& start) {
        m_engine.m_timeStart = start;
        m_engine.afterListing = [this] { RunStepAfterListing(); };
    }

    // As the user would: the result first, then the target, whose choice
    // arms the watch.
    Armed Arm(const std::string& target, const std::string& result) override {
        if (!m_engine.ProposeResultDirectory(result.c_str())) return Armed::resultRefused;
        if (!m_engine.ProposeTargetDirectory(target.c_str())) return Armed::targetRefused;
        return m_engine.m_hChange == INVALID_HANDLE_VALUE ? Armed::dead : Armed::armed;
    }

    bool Tick() override {
        return Pass([&] { m_engine.Tick(); });
    }

    bool TickUntilQuiet() override {
        return fixture::WaitUntil([&] { return !Tick(); }, {});
    }

    // Every pass of the engine is one over the whole tree.
    bool PassOverWholeTree() override {
        return Pass([&] {
            m_engine.CopyChangedFiles(m_engine.m_strTargetPath, m_engine.m_strResultPath, m_engine.m_timeStart);
        });
    }

    std::vector<std::string> FilesKnown() override {
        CStringList list;
        m_engine.CWatchEngine::FindChangedFiles(m_engine.m_strTargetPath, m_engine.m_timeStart, list);
        const std::string root = std::string(m_engine.m_strTargetPath.GetString()) + "/";
        std::vector<std::string> files;
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            const std::string path = list.GetNext(pos).GetString();
            files.push_back(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
        }
        return files;
    }
    std::optional<size_t> DirectoriesIndexed() const override { return std::nullopt; }
    std::string ResolvedTarget() const override { return m_engine.m_strTargetPath.GetString(); }
    WatchLimit Limit(int* error) const override { return GetChangeWatchLimit(m_engine.m_hChange, error); }

private:
    // Runs step, which may run a pass; true when one ran. What it raises is
    // a report, as the dialog shows it.
    template <class Step>
    bool Pass(const Step& step) {
        const int passes = m_engine.passes;
        bool raised = true;
        try {
            step();
            raised = false;
        } catch (const CFileException& e) {
            m_reports.push_back({static_cast<int>(e.m_lOsError), static_cast<FileErrorCauses::Cause>(e.m_cause),
                                 e.m_strFileName.GetString(), e.GetErrorMessage().GetString()});
        } catch (const CException& e) {
            m_reports.push_back({ENOMEM, FileErrorCauses::none, "", e.GetErrorMessage().GetString()});
        }
        const bool ran = m_engine.passes != passes;
        if (ran) m_endings.push_back(raised ? Ending::failed : Ending::completed);
        return ran;
    }

    ListingEngine m_engine;
};

class EngineDriver : public Driver {
public:
    const char* Program() const override { return "the Windows engine (Quillmere.exe), on the POSIX backend"; }
    const Rules& GetRules() const override {
        static const Rules rules = [] {
            Rules r;
            r.failedCopyEndsThePass = true;
            return r;
        }();
        return rules;
    }
    std::unique_ptr<Watch> NewWatch() const override { return std::make_unique<EngineWatch>(m_start); }

private:
    const CTime m_start{CTime::GetCurrentTime().GetTime() - 100};
};

}  // namespace

std::unique_ptr<Driver> MakeDriver() { return std::make_unique<EngineDriver>(); }

}  // namespace faults
