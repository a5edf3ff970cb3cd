#pragma once
// Internal: the desktop's installed effect plug-ins of other formats (LV2 and VST3), served by the
// registry as effect components beside its own bundles. Each has stable codes: type 'aufx', a
// subtype from its key and a manufacturer code from its maker, letters and digits only so that
// plug-in identifiers built from them stay plain text.
//
// Bundles are described by scanner programs, one process per bundle, several at once, under one
// overall deadline; a bundle that crashes its scanner, outlasts its own limit or lists nothing
// usable is recorded as failed (a crash or a timeout never for good: tried again with a back-off),
// keeping what it listed before as held plug-ins; a scanner that could not do its work records
// nothing. What a scan found is stored (the user's state folder, "Tessaro/plug-in-scan.txt", written 0600 and
// read only when it is the user's own file that nobody else may write and at most 64 MiB), keyed
// by each bundle's path and stamp (the sizes and modification times of its files), failures
// included; a stored record counts only for a bundle the plug-in folders hold. A later start
// answers at once from it and describes again only bundles that are new or changed, in the
// background: the list answers from the last scan and takes the background scan's result when
// it is done. With nothing stored, the background mode waits for the scan at most the first
// start's wait (kFirstScanWaitSeconds unless set; the program sets 0: no start waits, and a saved
// configuration's effects wait, unmade, until the list is complete).
//
// Threads: any but an audio thread. In the background mode installedHostedPlugIns waits on
// nothing but a short lock (and the first start's wait, as above); by default (tests) a walk waits for the scan it
// starts, and the program switches to the background mode at start.

#include "audio-toolbox/AudioComponent.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace AudioToolboxInternal {

class AudioUnitBase;
class Component;

class HostedPlugIn {
public:
    virtual ~HostedPlugIn() = default;
    // A new unit for the registry's component, or null with the reason in status.
    virtual AudioUnitBase* instantiate(Component* component, OSStatus* status) const = 0;

    AudioComponentDescription description{};
    std::string name;  // "Maker: Name", without '/'
    UInt32 version = 0;
    std::string key;     // what names the plug-in in its format (an LV2 URI, a VST3 class id)
    std::string bundle;  // its bundle folder
    // What an effect host needs to make it again: its format's tag, the bundle's stamp and
    // listing as the scan read them (hostedPlugInFromListing).
    char formatTag = 0;
    std::string listedStamp;
    std::shared_ptr<const std::string> listing;
};

using HostedPlugInList = std::vector<std::shared_ptr<const HostedPlugIn>>;
// Plug-ins with their makers (for the codes).
using HostedFound = std::vector<std::pair<std::shared_ptr<HostedPlugIn>, std::string>>;

// One plug-in format: its folders, its bundles in them, its scanner and how a listing reads.
struct HostedFormat {
    char tag;           // its records' mark in the stored scan
    const char* name;   // for log lines
    std::vector<std::string> (*folders)();
    std::vector<std::string> (*bundles)(const std::vector<std::string>& folders);
    std::string (*scanner)();  // the scanner program; empty when the program has none
    bool (*read)(const std::string& bundle, const std::string& stamp, const std::string& listing, HostedFound& out,
                 std::string& why);
};

constexpr int kBundleScanSeconds = 30;   // one bundle's limit: beyond it the bundle is failed
constexpr int kScanDeadlineSeconds = 60;  // the whole scan's: bundles not done are tried next time
constexpr int kFirstScanWaitSeconds = 3;

// The installed plug-ins, in a stable order (by key): what the last scan found.
HostedPlugInList installedHostedPlugIns();
// The same list, not taken as the calling thread's walk of the registry (its walkedSerial stays):
// for a look-up during a walk, which a scan ending meanwhile must not make look current.
HostedPlugInList peekInstalledHostedPlugIns();
// Walks wait for the scan they start (the default), or answer at once (the program).
void setHostedScansWait(bool wait);
// Forgets what this process found, and the stored scan unless keepStored (tests).
void forgetHostedScans(bool keepStored);
// The limits in seconds (tests): one bundle's, the whole scan's, the first start's wait.
void setHostedScanLimits(int bundleSeconds, int deadlineSeconds, int firstWaitSeconds);

// The plug-in of that key in a bundle's listing, with these codes; null when the listing does
// not name it.
std::shared_ptr<const HostedPlugIn> hostedPlugInFromListing(char formatTag, const std::string& bundle,
                                                            const std::string& stamp, const std::string& listing,
                                                            const std::string& key,
                                                            const AudioComponentDescription& description);

// Four letters or digits from a text, for the codes of hosted plug-ins; salt picks another code
// when two plug-ins would share one.
OSType hostedCode(const std::string& text, UInt32 salt = 0);
// Gives the plug-ins their codes: subtype from the key, manufacturer from the maker, both
// stable; a clash with an earlier plug-in takes the next salt.
void assignHostedCodes(HostedFound& plugInsWithMaker);
// A format's plug-in folders: the variable's ':'-separated absolute paths when it is set (empty:
// none), else the folder below the home folder, then the system folders.
std::vector<std::string> plugInFolders(const char* variable, const char* inHome, std::vector<std::string> system);
// A text from a plug-in's description as menus and log lines may show it: control, line and
// direction-changing characters become blanks, bytes that are not UTF-8 U+FFFD, and it is cut
// to at most maxBytes on a character's boundary.
std::string hostedText(const std::string& text, size_t maxBytes);
constexpr size_t kMaxHostedNameBytes = 1024;  // a maker's or a plug-in's name
// "Maker: Name", each cleaned and cut (hostedText), with the characters the plug-in identifier
// reserves replaced.
std::string hostedRegistryName(const std::string& maker, const std::string& name);
// The sizes and modification times of a bundle's files (three levels deep), as one text; empty
// when the bundle cannot be read.
std::string bundleStamp(const std::string& bundle);

struct ScannerResult {
    enum Kind { Listed, Failed, Abandoned } kind = Failed;
    std::string text;  // the listing, or why it failed
    bool again = false;  // Failed by a timeout or a crash: tried again at later scans, never final
};
// How a scanner ends: 0 listed; 2 and 3 say the scanner could not do its work (2 called wrongly,
// 3 the program that started it is gone or its output could not be written), which is not the
// bundle's failure; any other code (1 from the scanner itself) says the bundle cannot be loaded.
constexpr int kScannerExitUsage = 2, kScannerExitNoParent = 3;
// Runs "program bundle parent-pid" in a process group of its own and collects its standard
// output (at most 16 MiB) until the scanner ends; whatever the scanner started is ended with it.
// Failed when it crashes, exits with a code other than 2 or 3 or outlasts one bundle's limit (the
// bundle's failures, which are stored; a crash or a timeout is tried again at later scans, after
// 0, 1, 2, 4... up to 32 scans passed over); Abandoned when it cannot be started or run, the overall
// deadline comes first or a signal from outside ends it (tried again at the next scan).
ScannerResult runScanner(const std::string& program, const std::string& bundle,
                         std::chrono::steady_clock::time_point overallDeadline);

// The path code may be loaded from, resolved, or empty when none: every name on the way as
// given, and where a link leads, belongs to this user or to root and nobody else may write to it
// (a folder on the way that is sticky, like /tmp, excepted), so that what the path names is what
// was checked until this user or root changes it. A link is followed only from a folder found
// trusted. Loads open the path it returns (HostedCode.cpp, shared with the scanners).
std::string trustedCodePath(const std::string& path);
bool trustedForCode(const std::string& path);
// The module a VST3 bundle's code is loaded from on this machine (as the VST3 hosting finds it).
std::string vst3ModuleOf(const std::string& bundle);

// How a warden ends its work early. Scanners: the session's terminating signals (SIGTERM,
// SIGHUP, SIGINT) end it, and a scanner's parent's death sends SIGTERM. Effect hosts: those
// signals are ignored (a logout is no fault; the program ends its hosts), and endSignal (their
// parent-death signal, and what the program sends instead of a kill) ends it.
struct Warding {
    bool sessionSignalsEnd = true;
    int endSignal = 0;  // one more signal that ends the work and every descendant; 0: none
};
// The warden of scanners and effect hosts: runs work in a child and stays its parent and the
// subreaper of whatever it starts, so that every descendant ends when the work ends or this
// process is told to end (Warding), also one that left its group or its session. The child has
// the parent-death signal SIGKILL, so this process's own death ends it. Returns the work's exit
// code, or ends this process by the signal that ended the work; kScannerExitNoParent when it
// cannot run the work or is told to end.
int runWarded(int (*work)(void* context), void* context, const Warding& warding = {});
// Kills this process's children until none is left (for a subreaper: every descendant), reaped.
void endEveryDescendant();

}  // namespace AudioToolboxInternal
