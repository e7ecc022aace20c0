// Numbered warnings, the policy-file log and the performance log line.

#include "core/CorePlayer.h"

#include "platform/PlatformFilePath.h"
#include "platform/PlatformFileManager.h"
#include "platform/PlatformSettings.h"
#include "platform/ProfilerLog.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The formatted text of a message number with its line end; freed by vxFree.
char* formatLine(const char* text, WarningArgs args)
{
    char* body = FormatMessageText(text, args);
    const size_t n = std::strlen(body);
    char* line = static_cast<char*>(vxAlloc(n + 2));
    std::memcpy(line, body, n);
    line[n] = '\n';
    line[n + 1] = '\0';
    vxFree(body);
    return line;
}

} // namespace

void CorePlayer::WriteWarningLine(const char* text)
{
    // The debugger connection takes warnings as trace events once it
    // exists; until then they go to the trace log.
    WriteTraceLog(text);
}

void CorePlayer::TraceWarning(int kind, int messageId, WarningArgs args)
{
    const PlatformSettings& settings = PlatformSettings::Get();
    const int limit = settings.maxWarnings;
    const int count = m_warningCount;
    const bool securityDialog = kind == kWarningKindSecurityDialog && settings.securityDialogReportingEnable;

    if (limit > 0 && count == limit) {
        if (settings.errorReportingEnable) {
            char* line = formatLine(GetLocalizedString(kMsgWarningLimit), {limit});
            WriteWarningLine(line);
            vxFree(line);
            m_warningCount++;
            return;
        }
        if (!securityDialog)
            return;
    } else if (!settings.errorReportingEnable || (limit != -1 && count > limit)) {
        if (!securityDialog)
            return;
    }
    char* line = formatLine(GetLocalizedString(messageId), args);
    WriteWarningLine(line);
    vxFree(line);
    m_warningCount++;
}

void CorePlayer::PolicyFileLog(int type, int messageId, bool toPolicyFile, WarningArgs args)
{
    const bool toTrace = PlatformSettings::Get().errorReportingEnable && type != 0;
    const bool toDebugger = false; // no debugger connection yet
    if (!toTrace && !toDebugger && !toPolicyFile)
        return;
    int prefixId;
    switch (type) {
    case 0: prefixId = kMsgPolicyOk; break;
    case 2: prefixId = kMsgPolicyWarning; break;
    case 3: prefixId = kMsgPolicyError; break;
    default: return;
    }
    const char* prefix = GetLocalizedString(prefixId);
    if (!prefix || !*prefix)
        return;
    char* text = FormatMessageText(GetLocalizedString(messageId), args);
    if (*text) {
        char* line = FormatMessageText("%s%s\n", {prefix, text});
        if (toTrace)
            WriteTraceLog(line);
        PlatformFilePath folder;
        if (toPolicyFile && m_fileManager && m_fileManager->GetLogsFolder(folder)) {
            folder.AppendComponent("policyfiles.txt");
            if (std::FILE* f = std::fopen(folder.GetNativePath(), "a")) {
                std::fputs(line, f);
                std::fclose(f);
            }
        }
        vxFree(line);
    }
    vxFree(text);
}

void CorePlayer::WritePerformanceLog()
{
    const int time = m_perfLogTime - m_perfStartTime;
    // Two decimals, rounded; a time of 0 gives no rate rather than a
    // division by zero.
    double average = 0.0;
    if (time > 0)
        average = std::floor((double(m_perfFrameCount) * 1000.0 / double(time) + 0.005) * 100.0) / 100.0;
    const int version = GetExecutingSwfVersion();
    WriteProfilerLogFile(kProfilerLogPlayerStats,
                         "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,"
                         "heap=%d,script=%d,render=%d,url=\"%s\"\r\n",
                         version, "cpu", 2, 0, 0, 0.0, average, time, m_perfFrameCount, m_skippedUpdates,
                         int(m_perfMaxHeapBytes >> 10), m_perfFrameTotal, m_perfUpdateTotal, "");
}
