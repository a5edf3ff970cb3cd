/*
 * Simulates in memory the IOKit calls for finding USB devices, talking to them and following
 * system power messages. The control functions change one shared Bus: plug and unplug add and
 * remove device entries, queue service handles on matching notification iterators and signal run
 * loop sources. Later performPort runs from such a source and calls the client back, and the
 * client drains the iterator, which also arms the next callback. From a service handle a client
 * creates a plug-in object, queries it for a device or interface object, and calls through that
 * object's function table. State is guarded by the Bus mutex, which is let go before sources are
 * signalled and before client callbacks or request handlers run.
 */
#include "iokit/IOKitLib.h"
#include "iokit/IOUSBLib.h"
#include "iokit/Simulation.h"

#include "core-foundation/CFNumber.h"
#include "core-foundation/CFString.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace IOKitSimulation;

struct DeviceEntry;

// One interface number of a device with its alternate settings. plug creates an entry together
// with its first setting, so settings is not empty and active() can index it without a check.
struct InterfaceEntry {
    uint64_t entryID = 0;
    // Weak because the device entry owns its interfaces through shared pointers; a strong pointer
    // back would form a cycle and neither would be freed.
    std::weak_ptr<DeviceEntry> device;
    std::vector<Interface> settings;  // alternate settings, [0] is setting 0
    // An index into settings, not an alternate setting number. With alternates 0 and 2, choosing
    // alternate 2 stores 1 here.
    size_t current = 0;
    // Address of the COM object that has the interface open, used for identity comparison and not
    // dereferenced. It is independent of the device's own openOwner.
    const void* openOwner = nullptr;
    const Interface& active() const { return settings[current]; }
};

// State of one plugged device. Handles and COM objects share ownership of it, so it outlives its
// removal from the bus; attached then turns false and most calls made through those old objects
// return kIOReturnNoDevice.
struct DeviceEntry {
    uint64_t entryID = 0;
    Device desc;
    bool attached = true;
    uint8_t activeConfig = 0;
    int setConfigurationCalls = 0;
    const void* openOwner = nullptr;
    std::vector<ControlRequest> log;
    std::vector<std::shared_ptr<InterfaceEntry>> interfaces;

    // Looks up an injected result by call name. A name with no entry yields success, so a device
    // without configured failures behaves normally.
    IOReturn failure(const char* call) const {
        auto it = desc.failures.find(call);
        return it == desc.failures.end() ? kIOReturnSuccess : it->second;
    }
};

struct Notification;

// What an io_object_t number stands for. An interface handle fills both device and interface, so
// code that tells the two apart tests interface, or kind, and not device.
struct HandleObject {
    enum Kind { kDevice, kInterface, kIterator, kNotification } kind;
    explicit HandleObject(Kind k) : kind(k) {}
    // Starts at one: whoever receives the new number owns that reference and gives it back through
    // IOObjectRelease.
    int refs = 1;
    std::shared_ptr<DeviceEntry> device;
    std::shared_ptr<InterfaceEntry> interface;
    std::deque<io_object_t> items;  // iterators: each item holds one reference
    std::shared_ptr<Notification> notification;
};

// Search terms read from a matching dictionary. An absent vendor or product accepts any value, but
// an empty class matches nothing, so a null dictionary finds no devices.
struct Matching {
    std::string providerClass;
    std::optional<int64_t> vendor, product;
    bool matches(const DeviceEntry& d) const {
        if (providerClass != "IOUSBDevice" && providerClass != "IOUSBHostDevice") return false;
        if (vendor && *vendor != d.desc.vendorID) return false;
        if (product && *product != d.desc.productID) return false;
        return true;
    }
};

struct Port;

// One matching notification. It moves from unarmed to armed when its iterator is drained, to due
// when a matching event arrives, and back to unarmed with that event, which limits the client to
// one callback per drain.
struct Notification {
    Port* port = nullptr;
    bool terminate = false;
    Matching matching;
    IOServiceMatchingCallback callback = nullptr;
    void* refcon = nullptr;
    io_iterator_t iterator = 0;
    // False at creation, so no callback is made until the client has drained the iterator once.
    bool armed = false;     // drained since the last callback
    bool due = false;       // callback to run on the next perform
    bool alive = true;      // iterator not yet released
};

struct PowerClient {
    IOServiceInterestCallback callback = nullptr;
    void* refcon = nullptr;
    io_connect_t rootPort = 0;
    io_object_t notifier = 0;
    // Message type and argument pairs in sending order. Several may wait here for one run of the
    // port's source, since signalling a source again before it runs does not make it run twice.
    std::deque<std::pair<uint32_t, intptr_t>> pending;
};

struct Port {
    CFRunLoopSourceRef source = nullptr;
    // Weak, as the bus list and the iterator's handle own the notifications; releasing the
    // iterator lets one expire even while the port lives on.
    std::vector<std::weak_ptr<Notification>> notifications;
    std::shared_ptr<PowerClient> power;  // a system power client's port
};

struct Bus {
    // Guards the fields below and the mutable state of the device and interface entries. Helpers
    // such as findHandle and notify take no lock and rely on their caller holding it.
    std::recursive_mutex mutex;
    uint64_t nextEntryID = 0x100000100ull;
    io_object_t nextHandle = 0x1003;
    std::vector<std::shared_ptr<DeviceEntry>> devices;  // attached, in plug order
    // A std::map keeps element addresses stable across inserts. notify depends on this: it holds a
    // pointer to an iterator while serviceHandle adds another entry.
    std::map<io_object_t, HandleObject> handles;
    std::vector<std::shared_ptr<Notification>> notifications;
    IOReturn matchingResult = kIOReturnSuccess;
    IOReturn mainPortResult = kIOReturnSuccess;
    mach_port_t mainPort = 1;
    // Counts notification ports as well as COM objects. It is atomic because objects and ports are
    // created and destroyed without the mutex held.
    std::atomic<int> liveCOMObjects{0};
    // System power: registered clients with their ports, open root ports, acknowledgements.
    std::vector<std::pair<std::shared_ptr<PowerClient>, Port*>> powerClients;
    std::set<io_connect_t> openRootPorts;
    std::vector<PowerAcknowledgement> powerAcks;
    bool powerRegistrationFails = false;
    io_object_t nextPowerObject = 0x7001;
};

Bus& bus() {
    static auto* b = new Bus();  // never destroyed: objects may be released during exit
    return *b;
}

// Takes over the object and returns its number. Numbers come from a rising counter and are not
// handed out again after release, so a stale handle is reported as unknown instead of reaching a
// newer object.
io_object_t newHandle(HandleObject object) {
    Bus& b = bus();
    const io_object_t h = b.nextHandle++;
    b.handles.emplace(h, std::move(object));
    return h;
}

// Returns null for an unknown number. The pointer stays good until that handle is erased, so it
// must not be used past a release or after the mutex is unlocked.
HandleObject* findHandle(io_object_t h) {
    auto& handles = bus().handles;
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : &it->second;
}

// Makes a fresh handle with its own reference on each call, even for a device that already has
// some. Two handles can therefore differ in number and name the same device; compare registry
// entry IDs to tell.
io_object_t serviceHandle(const std::shared_ptr<DeviceEntry>& d) {
    HandleObject o(HandleObject::kDevice);
    o.device = d;
    return newHandle(std::move(o));
}

io_object_t interfaceHandle(const std::shared_ptr<DeviceEntry>& d, const std::shared_ptr<InterfaceEntry>& i) {
    HandleObject o(HandleObject::kInterface);
    o.device = d;
    o.interface = i;
    return newHandle(std::move(o));
}

void releaseHandle(io_object_t h);

// Destroys a handle whatever its count; releaseHandle calls it when the count reaches zero. An
// iterator also gives up the references held by items that were not fetched.
void dropHandle(io_object_t h) {
    auto& handles = bus().handles;
    auto it = handles.find(h);
    if (it == handles.end()) return;
    // Moved out first because erasing the handle destroys its queue. The items are released after
    // the erase, when no iterator into the map is held any longer.
    std::deque<io_object_t> items = std::move(it->second.items);
    // A copy of the shared pointer, so the notification stays alive while it is removed from the
    // bus list. Clearing alive also stops performPort from picking up a callback that was already
    // due.
    if (auto n = it->second.notification) {
        n->alive = false;
        auto& all = bus().notifications;
        all.erase(std::remove(all.begin(), all.end(), n), all.end());
    }
    handles.erase(it);
    for (io_object_t item : items) releaseHandle(item);
}

void releaseHandle(io_object_t h) {
    HandleObject* o = findHandle(h);
    if (o == nullptr) return;
    if (--o->refs == 0) dropHandle(h);
}

// Only reads the dictionary; the callers release it. Entries that are missing or cannot be read
// leave their field at its default.
Matching readMatching(CFDictionaryRef dict) {
    Matching m;
    if (dict == nullptr) return m;
    if (auto cls = CFStringRef(CFDictionaryGetValue(dict, CFSTR("IOProviderClass")))) {
        // The buffer takes 127 bytes and the terminator. A longer class name fails to convert,
        // leaves providerClass empty and so matches nothing.
        char text[128] = {};
        if (CFStringGetCString(cls, text, sizeof text, kCFStringEncodingUTF8)) m.providerClass = text;
    }
    // Returns nothing for a missing key, a value that is not a CFNumber, or one that does not
    // convert; the field then accepts any ID. The key string was created here and is released,
    // while the value is borrowed from the dictionary and is not.
    const auto number = [&](const char* key) -> std::optional<int64_t> {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        auto n = CFNumberRef(CFDictionaryGetValue(dict, k));
        CFRelease(k);
        int64_t v = 0;
        if (n == nullptr || CFGetTypeID(n) != CFNumberGetTypeID() || !CFNumberGetValue(n, kCFNumberSInt64Type, &v))
            return std::nullopt;
        return v;
    };
    m.vendor = number("idVendor");
    m.product = number("idProduct");
    return m;
}

// Queues the service on every notification of the kind that matches; returns the ports whose
// source must be signalled.
std::vector<CFRunLoopSourceRef> notify(const std::shared_ptr<DeviceEntry>& d, bool terminate) {
    Bus& b = bus();
    std::vector<CFRunLoopSourceRef> sources;
    for (auto& n : b.notifications) {
        if (!n->alive || n->terminate != terminate || !n->matching.matches(*d)) continue;
        HandleObject* it = findHandle(n->iterator);
        if (it == nullptr) continue;
        // The handle is queued even when the notification is not armed, so an event between two
        // drains is not lost. Two devices plugged before a drain give one callback, and the drain
        // then returns both.
        it->items.push_back(serviceHandle(d));
        if (n->armed && n->port != nullptr && n->port->source != nullptr) {
            n->armed = false;
            n->due = true;
            // Collected rather than signalled here, because the callers still hold the mutex and
            // signal after leaving it.
            sources.push_back(n->port->source);
        }
    }
    return sources;
}

// ---- COM objects ----

// Not polymorphic: the function-table pointer must be the first word of the object.
struct ComObject {
    const void* table;  // must stay first: the interface pointer points here
    std::atomic<ULONG> refs{1};
    std::shared_ptr<DeviceEntry> device;
    std::shared_ptr<InterfaceEntry> interface;
    bool isPlugIn = false;
    // Storage for the descriptor that devConfigDesc points its caller to. It is overwritten by the
    // next such call on the same object and goes away with the object.
    IOUSBConfigurationDescriptor config{};
    ComObject() { bus().liveCOMObjects++; }
    ~ComObject() { bus().liveCOMObjects--; }
};

ComObject* self(void* p) { return static_cast<ComObject*>(p); }

// Compares the raw UUID bytes, so two CFUUID objects with equal contents count as the same.
bool sameUUID(REFIID a, CFUUIDRef b) {
    const CFUUIDBytes bb = CFUUIDGetUUIDBytes(b);
    return std::memcmp(&a, &bb, sizeof bb) == 0;
}

ULONG comAddRef(void* p) { return ++self(p)->refs; }

// Gives up only what this object itself holds open. Releasing a second object for the same device
// leaves the first one's open in place.
void closeOwned(ComObject* o) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    if (o->device && o->device->openOwner == o) o->device->openOwner = nullptr;
    if (o->interface && o->interface->openOwner == o) o->interface->openOwner = nullptr;
}

ULONG comRelease(void* p) {
    ComObject* o = self(p);
    // The count is kept in a local because the object may be deleted before the return.
    const ULONG left = --o->refs;
    if (left == 0) {
        closeOwned(o);  // releasing an open object closes it
        delete o;
    }
    return left;
}

// ---- device interface ----

IOReturn checkDevice(ComObject* o, const char* call) {
    // Detachment is tested before injected failures, so an unplugged device reports
    // kIOReturnNoDevice whatever was set for the call.
    if (!o->device->attached) return kIOReturnNoDevice;
    return o->device->failure(call);
}

// Opens a device method: expects a parameter named p, declares o and lock in the method's own
// scope, and returns early on a detached device or an injected failure. The lock is thus held
// until the method returns, which rules this macro out where a client's code must run.
#define DEVICE_CALL(call)                                      \
    ComObject* o = self(p);                                    \
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);   \
    if (IOReturn r = checkDevice(o, call); r != kIOReturnSuccess) return r

IOReturn devOpen(void* p) {
    DEVICE_CALL("USBDeviceOpen");
    // Opening again from the same object succeeds and is not counted, so a single close ends it
    // however often it was opened.
    if (o->device->openOwner != nullptr && o->device->openOwner != o) return kIOReturnExclusiveAccess;
    o->device->openOwner = o;
    return kIOReturnSuccess;
}

// Skips the usual device check, so neither detachment nor an injected failure stands in the way.
// unplug has already cleared the owner, so closing after it returns kIOReturnNotOpen.
IOReturn devClose(void* p) {
    ComObject* o = self(p);
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    if (o->device->openOwner != o) return kIOReturnNotOpen;
    o->device->openOwner = nullptr;
    return kIOReturnSuccess;
}

IOReturn devVendor(void* p, UInt16* v) {
    DEVICE_CALL("GetDeviceVendor");
    // The macro has already run, so a null pointer on a detached device gives kIOReturnNoDevice
    // and not kIOReturnBadArgument. The other getters follow the same order.
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->desc.vendorID;
    return kIOReturnSuccess;
}
IOReturn devProduct(void* p, UInt16* v) {
    DEVICE_CALL("GetDeviceProduct");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->desc.productID;
    return kIOReturnSuccess;
}
IOReturn devRelease(void* p, UInt16* v) {
    DEVICE_CALL("GetDeviceReleaseNumber");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->desc.bcdDevice;
    return kIOReturnSuccess;
}
IOReturn devSpeed(void* p, UInt8* v) {
    DEVICE_CALL("GetDeviceSpeed");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->desc.speed;
    return kIOReturnSuccess;
}
IOReturn devLocation(void* p, UInt32* v) {
    DEVICE_CALL("GetLocationID");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->desc.locationID;
    return kIOReturnSuccess;
}
IOReturn devNumConfigs(void* p, UInt8* v) {
    DEVICE_CALL("GetNumberOfConfigurations");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->desc.numConfigurations;
    return kIOReturnSuccess;
}
// Fills a descriptor header inside the COM object and hands out its address, so the caller must
// not free it. The configuration value is the device's first value plus index: first value 1 and
// index 1 give 2.
IOReturn devConfigDesc(void* p, UInt8 index, IOUSBConfigurationDescriptorPtr* desc) {
    DEVICE_CALL("GetConfigurationDescriptorPtr");
    if (desc == nullptr || index >= o->device->desc.numConfigurations) return kIOReturnBadArgument;
    auto& c = o->config;
    c.bLength = 9;
    c.bDescriptorType = 2;
    c.bNumInterfaces = UInt8(o->device->interfaces.size());
    // Counts nine bytes for the header and nine for each interface number, without endpoints:
    // three interfaces give 9 + 27 = 36. The interface descriptors themselves are not built.
    c.wTotalLength = UInt16(9 + 9 * c.bNumInterfaces);
    c.bConfigurationValue = UInt8(o->device->desc.configurationValue + index);
    c.bmAttributes = 0x80;
    c.MaxPower = 50;
    *desc = &c;
    return kIOReturnSuccess;
}
IOReturn devGetConfig(void* p, UInt8* v) {
    DEVICE_CALL("GetConfiguration");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = o->device->activeConfig;
    return kIOReturnSuccess;
}
// Needs the device open by this same object. The interfaces' chosen alternate settings are left as
// they were.
IOReturn devSetConfig(void* p, UInt8 value) {
    DEVICE_CALL("SetConfiguration");
    if (o->device->openOwner != o) return kIOReturnNotOpen;
    const Device& d = o->device->desc;
    // Zero is accepted and means unconfigured. With a first value of 1 and two configurations, 0,
    // 1 and 2 pass and 3 is refused.
    if (value != 0 && (value < d.configurationValue || value >= d.configurationValue + d.numConfigurations))
        return kIOReturnBadArgument;
    o->device->activeConfig = value;
    // Counts accepted calls, including those that set the value already active; refused calls do
    // not get here.
    o->device->setConfigurationCalls++;
    return kIOReturnSuccess;
}

// Shared body of both request calls. It locks by hand instead of using DEVICE_CALL so that the
// answer is worked out after the mutex is released. The timeouts are recorded in the request, but
// nothing here enforces them.
IOReturn sendRequest(void* p, UInt8 type, UInt8 request, UInt16 value, UInt16 index, UInt16 length, void* data,
                     UInt32* done, UInt32 noDataTimeout, UInt32 completionTimeout) {
    ComObject* o = self(p);
    ControlRequest r;
    r.bmRequestType = type;
    r.bRequest = request;
    r.wValue = value;
    r.wIndex = index;
    r.wLength = length;
    r.noDataTimeout = noDataTimeout;
    r.completionTimeout = completionTimeout;
    const bool in = (type & 0x80) != 0;
    // Cleared before any check, so each failing path leaves a transferred length of zero.
    if (done != nullptr) *done = 0;
    if (length > 0 && data == nullptr) return kIOReturnBadArgument;
    // Outgoing bytes are copied into the request so that the log and the handler have them after
    // the caller's buffer is gone. For incoming requests data stays empty.
    if (!in && length > 0) r.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    ControlHandler handler;
    Device copy;
    {
        std::lock_guard<std::recursive_mutex> lock(bus().mutex);
        if (IOReturn e = checkDevice(o, "DeviceRequest"); e != kIOReturnSuccess) return e;
        // Standard requests that change the device's state need it open; reads and class or
        // vendor requests go to an unopened device too.
        const bool standardOut = (type & 0x80) == 0 && (type & 0x60) == 0;
        if (standardOut && o->device->openOwner != o) return kIOReturnNotOpen;
        // Logged before it is answered, so a request that the handler fails or stalls still
        // appears in requests(). Those refused above, for a detached device or one not open, do
        // not.
        o->device->log.push_back(r);
        // The handler is copied out to be called without the mutex, so it may block or take its
        // time while other threads use the bus. Without a handler, the description is copied for
        // the same reason.
        handler = o->device->desc.handler;
        if (!handler) copy = o->device->desc;
    }
    const ControlResult answer = handler ? handler(r) : answerStandardRequest(copy, r);
    // On failure the caller's buffer is untouched and the transferred length stays zero.
    if (answer.status != kIOReturnSuccess) return answer.status;
    // Incoming data is cut to the caller's length: an 18-byte answer to a request for 8 copies 8
    // and reports 8. Outgoing requests report the full length unless the handler gave a smaller
    // lengthDone; for length 10, a lengthDone of 4 reports 4 and one of 20 reports 10.
    if (in) {
        const size_t n = std::min(answer.data.size(), size_t(length));
        if (n > 0) std::memcpy(data, answer.data.data(), n);
        if (done != nullptr) *done = UInt32(n);
    } else if (done != nullptr) {
        *done = answer.lengthDone ? std::min<UInt32>(*answer.lengthDone, length) : length;
    }
    return kIOReturnSuccess;
}

// Forwards zero for both timeouts, which is how these requests appear in the log. wLenDone is
// passed by address and so is filled in within the caller's structure.
IOReturn devRequest(void* p, IOUSBDevRequest* req) {
    if (req == nullptr) return kIOReturnBadArgument;
    return sendRequest(p, req->bmRequestType, req->bRequest, req->wValue, req->wIndex, req->wLength, req->pData,
                       &req->wLenDone, 0, 0);
}

IOReturn devRequestTO(void* p, IOUSBDevRequestTO* req) {
    if (req == nullptr) return kIOReturnBadArgument;
    return sendRequest(p, req->bmRequestType, req->bRequest, req->wValue, req->wIndex, req->wLength, req->pData,
                       &req->wLenDone, req->noDataTimeout, req->completionTimeout);
}

// want is wider than have so that the wildcard can lie outside the byte values; a wanted 0
// therefore means exactly 0.
bool fits(UInt16 want, uint8_t have) { return want == kIOUSBFindInterfaceDontCare || want == have; }

// Matches each interface by its currently active setting, so an endpoint-bearing alternate is not
// found by its number until ifSetAlt has selected it.
IOReturn devInterfaces(void* p, IOUSBFindInterfaceRequest* req, io_iterator_t* iter) {
    DEVICE_CALL("CreateInterfaceIterator");
    if (req == nullptr || iter == nullptr) return kIOReturnBadArgument;
    HandleObject it(HandleObject::kIterator);
    // An unconfigured device exposes no interfaces: the call still succeeds, with an empty
    // iterator that the caller must release.
    if (o->device->activeConfig != 0) {
        for (const auto& i : o->device->interfaces) {
            const Interface& a = i->active();
            if (fits(req->bInterfaceClass, a.interfaceClass) && fits(req->bInterfaceSubClass, a.interfaceSubClass) &&
                fits(req->bInterfaceProtocol, a.interfaceProtocol) && fits(req->bAlternateSetting, a.alternateSetting))
                it.items.push_back(interfaceHandle(o->device, i));
        }
    }
    *iter = newHandle(std::move(it));
    return kIOReturnSuccess;
}

IOReturn devSerialIndex(void* p, UInt8* index) {
    DEVICE_CALL("USBGetSerialNumberStringIndex");
    if (index == nullptr) return kIOReturnBadArgument;
    *index = o->device->desc.serialNumberIndex;
    return kIOReturnSuccess;
}

// Declared ahead because the tables below need its address while its body needs the tables.
HRESULT comQuery(void* p, REFIID iid, LPVOID* ppv);

// Filled by position, so the entries must follow the member order of the structure. Two neighbours
// with the same signature, such as devVendor and devProduct, could be swapped without a compile
// error.
const IOUSBDeviceInterface500 kDeviceTable = {
    nullptr,       comQuery,      comAddRef,  comRelease,   devOpen,       devClose,      devVendor,
    devProduct,    devRelease,    devSpeed,   devLocation,  devNumConfigs, devConfigDesc, devGetConfig,
    devSetConfig,  devRequest,    devRequestTO, devInterfaces, devSerialIndex,
};

// ---- interface interface ----

#define INTERFACE_CALL(call)                                                        \
    ComObject* o = self(p);                                                         \
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);                        \
    if (IOReturn r = checkDevice(o, call); r != kIOReturnSuccess) return r;         \
    InterfaceEntry& intf = *o->interface

// Does not require the device itself to be open. Injected failures for interface calls are looked
// up in the device's table, so one setting affects all interfaces of that device.
IOReturn ifOpen(void* p) {
    INTERFACE_CALL("USBInterfaceOpen");
    if (intf.openOwner != nullptr && intf.openOwner != o) return kIOReturnExclusiveAccess;
    intf.openOwner = o;
    return kIOReturnSuccess;
}
// Works on a detached device too. unplug clears the device's owner but not those of its
// interfaces, so the object that had an interface open can still close it successfully.
IOReturn ifClose(void* p) {
    ComObject* o = self(p);
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    if (o->interface->openOwner != o) return kIOReturnNotOpen;
    o->interface->openOwner = nullptr;
    return kIOReturnSuccess;
}
IOReturn ifClass(void* p, UInt8* v) {
    INTERFACE_CALL("GetInterfaceClass");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = intf.active().interfaceClass;
    return kIOReturnSuccess;
}
IOReturn ifSubClass(void* p, UInt8* v) {
    INTERFACE_CALL("GetInterfaceSubClass");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = intf.active().interfaceSubClass;
    return kIOReturnSuccess;
}
IOReturn ifProtocol(void* p, UInt8* v) {
    INTERFACE_CALL("GetInterfaceProtocol");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = intf.active().interfaceProtocol;
    return kIOReturnSuccess;
}
IOReturn ifNumber(void* p, UInt8* v) {
    INTERFACE_CALL("GetInterfaceNumber");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = intf.active().number;
    return kIOReturnSuccess;
}
IOReturn ifAltSetting(void* p, UInt8* v) {
    INTERFACE_CALL("GetAlternateSetting");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = intf.active().alternateSetting;
    return kIOReturnSuccess;
}
IOReturn ifNumEndpoints(void* p, UInt8* v) {
    INTERFACE_CALL("GetNumEndpoints");
    if (v == nullptr) return kIOReturnBadArgument;
    *v = UInt8(intf.active().endpoints.size());
    return kIOReturnSuccess;
}
// Searches by alternate setting number and stores the index found. An unknown number leaves the
// current setting in place.
IOReturn ifSetAlt(void* p, UInt8 alt) {
    INTERFACE_CALL("SetAlternateInterface");
    if (intf.openOwner != o) return kIOReturnNotOpen;
    for (size_t i = 0; i < intf.settings.size(); ++i) {
        if (intf.settings[i].alternateSetting == alt) {
            intf.current = i;
            return kIOReturnSuccess;
        }
    }
    return kIOReturnBadArgument;
}
// Pipes are numbered from one in the order of the active setting's endpoints, so changing the
// alternate setting changes what a pipe number refers to.
IOReturn ifPipe(void* p, UInt8 pipe, UInt8* direction, UInt8* number, UInt8* transferType, UInt16* maxPacketSize,
                UInt8* interval) {
    INTERFACE_CALL("GetPipeProperties");
    if (intf.openOwner != o) return kIOReturnNotOpen;
    if (!direction || !number || !transferType || !maxPacketSize || !interval) return kIOReturnBadArgument;
    const auto& eps = intf.active().endpoints;
    // Pipe 0 is the control pipe and is not in the endpoint list, so it is answered with fixed
    // values even for a setting that has no endpoints.
    if (pipe == 0) {
        *direction = kUSBAnyDirn;
        *number = 0;
        *transferType = kUSBControl;
        *maxPacketSize = 64;
        *interval = 0;
        return kIOReturnSuccess;
    }
    // With one endpoint, pipes 0 and 1 are valid and 2 is refused. Since zero was handled above,
    // the index below cannot go negative.
    if (pipe > eps.size()) return kIOUSBUnknownPipeErr;
    const Endpoint& e = eps[pipe - 1];
    *direction = e.direction;
    *number = e.number;
    *transferType = e.transferType;
    *maxPacketSize = e.maxPacketSize;
    *interval = e.interval;
    return kIOReturnSuccess;
}

const IOUSBInterfaceInterface500 kInterfaceTable = {
    nullptr,   comQuery,   comAddRef,     comRelease,    ifOpen,   ifClose, ifClass, ifSubClass,
    ifProtocol, ifNumber,  ifAltSetting,  ifNumEndpoints, ifSetAlt, ifPipe,
};

const IOCFPlugInInterface kPlugInTable = {nullptr, comQuery, comAddRef, comRelease, 1, 0};

// On a plug-in object, makes a new object of the kind its service calls for; on a device or
// interface object, only IUnknown is accepted and returns the same object with one more reference.
HRESULT comQuery(void* p, REFIID iid, LPVOID* ppv) {
    if (ppv == nullptr) return E_NOINTERFACE;
    *ppv = nullptr;
    ComObject* o = self(p);
    const void* table = nullptr;
    if (o->isPlugIn) {
        if (o->interface == nullptr && (sameUUID(iid, kIOUSBDeviceInterfaceID) || sameUUID(iid, kIOUSBDeviceInterfaceID500)))
            table = &kDeviceTable;
        else if (o->interface != nullptr && sameUUID(iid, kIOUSBInterfaceInterfaceID500))
            table = &kInterfaceTable;
    } else if (sameUUID(iid, IUnknownUUID)) {
        comAddRef(p);
        *ppv = p;
        return S_OK;
    }
    if (table == nullptr) return E_NOINTERFACE;
    // Each query gives a separate object with its own count and its own identity as an open owner,
    // so two objects from one plug-in exclude each other in devOpen. It shares the entries
    // directly and stays usable once the plug-in is released.
    auto* object = new ComObject();
    object->table = table;
    object->device = o->device;
    object->interface = o->interface;
    *ppv = object;
    return S_OK;
}

// Converts text to the byte order of USB string descriptors: "A" becomes 0x41, 0x00. Characters
// beyond 16 bits take two units, and text that is not valid UTF-8 gives an empty result.
std::vector<uint8_t> utf16le(const std::string& utf8) {
    std::vector<uint8_t> out;
    CFStringRef s = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
    if (s == nullptr) return out;
    const CFIndex n = CFStringGetLength(s);
    std::vector<UniChar> units(static_cast<size_t>(n));
    CFStringGetCharacters(s, CFRangeMake(0, n), units.data());
    CFRelease(s);
    for (UniChar u : units) {
        out.push_back(uint8_t(u & 0xFF));
        out.push_back(uint8_t(u >> 8));
    }
    return out;
}

}  // namespace

// ---- simulation control ----

namespace IOKitSimulation {

// Describes a sample audio device without plugging it in; the caller passes the result to plug.
// Location, name and serial number are parameters so that several can exist side by side.
Device norvaneMicrophone(uint32_t locationID, const std::string& name, const std::string& serialNumber) {
    Device d;
    d.vendorID = 0x4E56;
    d.productID = 110;
    d.bcdDevice = 0x0120;
    d.locationID = locationID;
    d.speed = kUSBDeviceSpeedHigh;
    d.name = name;
    d.strings = {{1, "Norvane"}, {2, name}, {3, serialNumber}};
    // Must be the key under which the serial number is stored in strings, as clients read the
    // index first and then request that string.
    d.serialNumberIndex = 3;
    // Audio control, then audio streaming for the microphone (in) and the headphones (out).
    d.interfaces = {{0, 0, 1, 1, 0, {}},
                    {1, 0, 1, 2, 0, {}},
                    {2, 0, 1, 2, 0, {}},
                    {1, 1, 1, 2, 0, {{1, kUSBIn, kUSBIsoc, 196, 1}}},
                    {2, 1, 1, 2, 0, {{2, kUSBOut, kUSBIsoc, 392, 1}}}};
    return d;
}

// Adds a device and announces it. The device takes the next entry ID and its interfaces the ones
// after: for the first device with three interfaces, 0x100000100 and then 0x100000101 to
// 0x100000103. The returned ID is what the other control functions expect.
uint64_t plug(const Device& device) {
    std::vector<CFRunLoopSourceRef> sources;
    uint64_t id = 0;
    {
        Bus& b = bus();
        std::lock_guard<std::recursive_mutex> lock(b.mutex);
        auto d = std::make_shared<DeviceEntry>();
        d->entryID = id = b.nextEntryID++;
        d->desc = device;
        d->activeConfig = device.configuredAtPlug ? device.configurationValue : 0;
        for (const Interface& i : device.interfaces) {
            // Settings with the same interface number go into one entry, wherever they stand in
            // the description. A number not seen before starts a new entry with its own ID.
            auto it = std::find_if(d->interfaces.begin(), d->interfaces.end(),
                                   [&](const auto& e) { return e->settings[0].number == i.number; });
            if (it == d->interfaces.end()) {
                auto e = std::make_shared<InterfaceEntry>();
                e->entryID = b.nextEntryID++;
                e->device = d;
                e->settings.push_back(i);
                d->interfaces.push_back(e);
            } else {
                (*it)->settings.push_back(i);
                // Sorted so that index 0, the initial current, is the lowest alternate setting.
                // Entries with equal alternates keep their given order, and ifSetAlt then finds
                // the first of them.
                std::stable_sort((*it)->settings.begin(), (*it)->settings.end(),
                                 [](const Interface& a, const Interface& b2) { return a.alternateSetting < b2.alternateSetting; });
            }
        }
        b.devices.push_back(d);
        sources = notify(d, false);
    }
    // Only marks the sources as ready. The callbacks run on the thread of the run loop that holds
    // the source, when it next services it, and not inside plug.
    for (CFRunLoopSourceRef s : sources) CFRunLoopSourceSignal(s);
    return id;
}

// Returns false for an ID that is not attached, which includes a second unplug of the same device.
bool unplug(uint64_t entryID) {
    std::vector<CFRunLoopSourceRef> sources;
    {
        Bus& b = bus();
        std::lock_guard<std::recursive_mutex> lock(b.mutex);
        auto it = std::find_if(b.devices.begin(), b.devices.end(), [&](const auto& d) { return d->entryID == entryID; });
        if (it == b.devices.end()) return false;
        // A copy of the shared pointer, needed because the erase may drop the last other reference
        // while the entry is still used below.
        auto d = *it;
        b.devices.erase(it);
        d->attached = false;
        d->openOwner = nullptr;
        // Termination iterators get a handle to the detached device. Its name and entry ID can
        // still be read, but creating a plug-in for it returns kIOReturnNoDevice.
        sources = notify(d, true);
    }
    for (CFRunLoopSourceRef s : sources) CFRunLoopSourceSignal(s);
    return true;
}

void unplugAll() {
    // IDs are gathered first because unplug erases from the very list being walked. A device that
    // another thread removes in between simply makes its unplug return false.
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(bus().mutex);
        for (const auto& d : bus().devices) ids.push_back(d->entryID);
    }
    for (uint64_t id : ids) unplug(id);
}

// Returns zero when nothing is there. If two devices share a location, the one plugged first is
// returned.
uint64_t entryAtLocation(uint32_t locationID) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    for (const auto& d : bus().devices)
        if (d->desc.locationID == locationID) return d->entryID;
    return 0;
}

// Works from its arguments alone and touches no bus state, so it needs no lock. It returns the
// full descriptor, and sendRequest shortens it to the requested length. Anything other than a
// device or string descriptor read is answered with a stall.
ControlResult answerStandardRequest(const Device& device, const ControlRequest& request) {
    ControlResult stall{kIOUSBPipeStalled, {}, {}};
    if (request.bmRequestType != 0x80 || request.bRequest != 6) return stall;
    // The high byte selects the descriptor type and the low byte its index: 0x0302 asks for string
    // 2.
    const uint8_t type = uint8_t(request.wValue >> 8);
    const uint8_t index = uint8_t(request.wValue & 0xFF);
    ControlResult r;
    if (type == 1) {
        // 16-bit values are split low byte first, as USB requires: a vendor ID of 0x4E56 is sent
        // as 0x56, 0x4E.
        r.data = {18, 1, 0x00, 0x02, 0, 0, 0, 64,
                  uint8_t(device.vendorID), uint8_t(device.vendorID >> 8),
                  uint8_t(device.productID), uint8_t(device.productID >> 8),
                  uint8_t(device.bcdDevice), uint8_t(device.bcdDevice >> 8),
                  0, 0, device.serialNumberIndex, device.numConfigurations};
        return r;
    }
    if (type != 3) return stall;
    if (index == 0) {
        r.data = {4, 3, 0x09, 0x04};
        return r;
    }
    auto it = device.strings.find(index);
    if (it == device.strings.end()) return stall;
    std::vector<uint8_t> text = utf16le(it->second);
    // The length field is one byte and counts the two header bytes too: 252 + 2 = 254 fits. The
    // limit is even, so a 16-bit unit is not cut in half; it leaves room for 126 units.
    if (text.size() > 252) text.resize(252);
    r.data.push_back(uint8_t(2 + text.size()));
    r.data.push_back(3);
    r.data.insert(r.data.end(), text.begin(), text.end());
    return r;
}

namespace {
// Runs f on an attached device under the mutex and returns its result, or a value-initialised one
// (zero, false, empty) for an unknown ID. Callers with nothing to report return 0 so that this
// fallback has a type to build. An unplugged device is no longer found, so its log and counters
// read as empty.
template <typename F>
auto withDevice(uint64_t entryID, F f) -> decltype(f(std::declval<DeviceEntry&>())) {
    Bus& b = bus();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    for (const auto& d : b.devices)
        if (d->entryID == entryID) return f(*d);
    return decltype(f(std::declval<DeviceEntry&>())){};
}
}  // namespace

std::vector<ControlRequest> requests(uint64_t entryID) {
    return withDevice(entryID, [](DeviceEntry& d) { return d.log; });
}
void clearRequests(uint64_t entryID) {
    withDevice(entryID, [](DeviceEntry& d) { d.log.clear(); return 0; });
}
bool isOpen(uint64_t entryID) {
    return withDevice(entryID, [](DeviceEntry& d) { return d.openOwner != nullptr; });
}
uint8_t activeConfiguration(uint64_t entryID) {
    return withDevice(entryID, [](DeviceEntry& d) { return d.activeConfig; });
}
// Changes the state directly: no open owner is needed, the value is not range checked, and the
// count of SetConfiguration calls does not move.
void setActiveConfiguration(uint64_t entryID, uint8_t value) {
    withDevice(entryID, [value](DeviceEntry& d) { d.activeConfig = value; return 0; });
}
int setConfigurationCount(uint64_t entryID) {
    return withDevice(entryID, [](DeviceEntry& d) { return d.setConfigurationCalls; });
}

// The failure holds for each later call until it is set back to kIOReturnSuccess, which removes
// the entry. call must equal the name the method passes to its check; both request forms, for
// instance, use "DeviceRequest".
void setDeviceFailure(uint64_t entryID, const std::string& call, IOReturn result) {
    withDevice(entryID, [&](DeviceEntry& d) {
        if (result == kIOReturnSuccess)
            d.desc.failures.erase(call);
        else
            d.desc.failures[call] = result;
        return 0;
    });
}

// Queues the message for each registered client before signalling, so that performPort finds it. A
// client whose port has been destroyed is skipped, and the result is the number of ports
// signalled.
int sendSystemPowerMessage(uint32_t messageType, intptr_t argument) {
    std::vector<CFRunLoopSourceRef> sources;
    {
        std::lock_guard<std::recursive_mutex> lock(bus().mutex);
        for (auto& c : bus().powerClients) {
            if (c.second == nullptr) continue;
            c.first->pending.emplace_back(messageType, argument);
            if (c.second->source != nullptr) sources.push_back(c.second->source);
        }
    }
    for (CFRunLoopSourceRef s : sources) CFRunLoopSourceSignal(s);
    return int(sources.size());
}

std::vector<PowerAcknowledgement> powerAcknowledgements() {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    return bus().powerAcks;
}

void clearPowerAcknowledgements() {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    bus().powerAcks.clear();
}

// A registration counts until IODeregisterForSystemPower is called, even if its port has been
// destroyed.
int powerRegistrations() {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    return int(bus().powerClients.size());
}

int openRootPowerPorts() {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    return int(bus().openRootPorts.size());
}

void setSystemPowerRegistrationFails(bool fails) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    bus().powerRegistrationFails = fails;
}

// Sums handles, COM objects and notification ports, so a client that released everything brings it
// back to its earlier value. An iterator over two devices adds three: itself and the two handles
// waiting in it.
int liveObjects() {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    return int(bus().handles.size()) + bus().liveCOMObjects.load();
}

// Applies to IOServiceGetMatchingServices, not to matching notifications, and stays in force until
// it is set again.
void setMatchingServicesResult(IOReturn result) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    bus().matchingResult = result;
}

void setMainPortResult(IOReturn result, mach_port_t port) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    bus().mainPortResult = result;
    bus().mainPort = port;
}

}  // namespace IOKitSimulation

// ---- the C interface ----

struct IONotificationPortImpl : Port {};

extern "C" {

const mach_port_t kIOMainPortDefault = 0;
const mach_port_t kIOMasterPortDefault = 0;
mach_port_t bootstrap_port = 0;

kern_return_t IOMasterPort(mach_port_t, mach_port_t* mainPort) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    if (mainPort == nullptr) return kIOReturnBadArgument;
    *mainPort = bus().mainPortResult == kIOReturnSuccess ? bus().mainPort : MACH_PORT_NULL;
    return bus().mainPortResult;
}

mach_port_t mach_task_self(void) { return 1; }
kern_return_t mach_port_deallocate(mach_port_t, mach_port_t) { return KERN_SUCCESS; }

// Drops one reference. Releasing a handle once too often returns kIOReturnBadArgument, because the
// number is no longer known.
kern_return_t IOObjectRelease(io_object_t object) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    if (findHandle(object) == nullptr) return kIOReturnBadArgument;
    releaseHandle(object);
    return kIOReturnSuccess;
}

kern_return_t IOObjectRetain(io_object_t object) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    HandleObject* o = findHandle(object);
    if (o == nullptr) return kIOReturnBadArgument;
    ++o->refs;
    return kIOReturnSuccess;
}

// Hands the front item to the caller along with the reference the iterator held, so the caller
// must release it.
io_object_t IOIteratorNext(io_iterator_t iterator) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    HandleObject* o = findHandle(iterator);
    if (o == nullptr || (o->kind != HandleObject::kIterator && o->kind != HandleObject::kNotification)) return 0;
    if (o->items.empty()) {
        // It is the call that finds the queue empty which arms the notification, not the one that
        // takes the last item. With one item queued, the first call returns it and the second
        // returns 0 and arms; a client that stops after the first gets no further callback.
        if (o->notification) o->notification->armed = true;
        return 0;
    }
    const io_object_t next = o->items.front();
    o->items.pop_front();
    return next;
}

Boolean IOIteratorIsValid(io_iterator_t iterator) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    return findHandle(iterator) != nullptr;
}

// The caller owns the dictionary until it passes it to one of the matching calls, which release
// it. The class name is released here because the dictionary retains its own reference.
CFMutableDictionaryRef IOServiceMatching(const char* name) {
    if (name == nullptr) return nullptr;
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef value = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    CFDictionarySetValue(d, CFSTR("IOProviderClass"), value);
    CFRelease(value);
    return d;
}

kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching, io_iterator_t* existing) {
    // Read and then released before any check, so the dictionary is used up on the failing paths
    // too and the caller must not release it.
    const Matching m = readMatching(matching);
    if (matching != nullptr) CFRelease(matching);
    if (existing == nullptr) return kIOReturnBadArgument;
    Bus& b = bus();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    *existing = 0;
    if (b.matchingResult != kIOReturnSuccess) return b.matchingResult;
    HandleObject it(HandleObject::kIterator);
    // No match is not an error: the result is success and an empty iterator, which still has to be
    // released.
    for (const auto& d : b.devices)
        if (m.matches(*d)) it.items.push_back(serviceHandle(d));
    *existing = newHandle(std::move(it));
    return kIOReturnSuccess;
}

kern_return_t IORegistryEntryGetName(io_registry_entry_t entry, io_name_t name) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    HandleObject* o = findHandle(entry);
    if (o == nullptr || name == nullptr || !o->device) return kIOReturnBadArgument;
    if (IOReturn r = o->device->failure("IORegistryEntryGetName"); r != kIOReturnSuccess) return r;
    const std::string text = o->interface ? std::string("IOUSBHostInterface") : o->device->desc.name;
    // sizeof uses the type because the array parameter is really a pointer, whose size would cut
    // the name to a few characters. Longer names are truncated and still terminated.
    std::snprintf(name, sizeof(io_name_t), "%s", text.c_str());
    return kIOReturnSuccess;
}

kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    HandleObject* o = findHandle(entry);
    if (o == nullptr || entryID == nullptr || !o->device) return kIOReturnBadArgument;
    if (IOReturn r = o->device->failure("IORegistryEntryGetRegistryEntryID"); r != kIOReturnSuccess) return r;
    *entryID = o->interface ? o->interface->entryID : o->device->entryID;
    return kIOReturnSuccess;
}

// Run loop callback of a port. It first collects due notifications under the mutex and then calls
// them without it, so a callback can drain its iterator or plug devices while other threads go on.
// The shared pointers keep the notifications alive through the calls.
static void performPort(void* info) {
    auto* port = static_cast<Port*>(info);
    std::vector<std::shared_ptr<Notification>> due;
    {
        std::lock_guard<std::recursive_mutex> lock(bus().mutex);
        for (auto& w : port->notifications)
            if (auto n = w.lock(); n && n->alive && n->due) {
                // Cleared before the callback runs. If the client drains the iterator and a new
                // device arrives during the callback, due is set again and survives for the next
                // run.
                n->due = false;
                due.push_back(n);
            }
    }
    for (auto& n : due)
        if (n->callback != nullptr) n->callback(n->refcon, n->iterator);
    // Power messages, one at a time and in order; the callback may acknowledge or deregister.
    for (;;) {
        std::shared_ptr<PowerClient> client;
        std::pair<uint32_t, intptr_t> message;
        {
            std::lock_guard<std::recursive_mutex> lock(bus().mutex);
            // Fetched again for each message and held as a shared pointer. Deregistering from
            // within the callback clears pending, which ends the loop on its next pass, while the
            // client object stays valid until then.
            client = port->power;
            if (!client || client->pending.empty()) break;
            message = client->pending.front();
            client->pending.pop_front();
        }
        if (client->callback != nullptr)
            client->callback(client->refcon, 0, message.first, reinterpret_cast<void*>(message.second));
    }
}

// Returns the root port, or 0 on failure with the out parameters untouched. Success leaves the
// caller with three things to end separately: the notifier through IODeregisterForSystemPower, the
// root port through IOServiceClose, and the port through IONotificationPortDestroy.
io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* thePortRef,
                                      IOServiceInterestCallback callback, io_object_t* notifier) {
    if (thePortRef == nullptr || notifier == nullptr || callback == nullptr) return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(bus().mutex);
        if (bus().powerRegistrationFails) return 0;
    }
    IONotificationPortRef port = IONotificationPortCreate(0);
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    Bus& b = bus();
    auto client = std::make_shared<PowerClient>();
    client->callback = callback;
    client->refcon = refcon;
    // Root port and notifier take consecutive numbers, 0x7001 and 0x7002 for the first client.
    // They are not entered in the handle table.
    client->rootPort = b.nextPowerObject++;
    client->notifier = b.nextPowerObject++;
    port->power = client;
    b.powerClients.emplace_back(client, port);
    b.openRootPorts.insert(client->rootPort);
    *thePortRef = port;
    *notifier = client->notifier;
    return client->rootPort;
}

// Ends the delivery of messages but leaves the root port open and the notification port in place.
IOReturn IODeregisterForSystemPower(io_object_t* notifier) {
    if (notifier == nullptr) return kIOReturnBadArgument;
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    auto& all = bus().powerClients;
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.first->notifier == *notifier; });
    if (it == all.end()) return kIOReturnBadArgument;
    // The port may still share this client, so dropping it from the list is not enough. Clearing
    // the callback and the queue keeps performPort from delivering what was already waiting.
    it->first->callback = nullptr;
    it->first->pending.clear();
    all.erase(it);
    return kIOReturnSuccess;
}

// Recorded in call order for powerAcknowledgements. The ID is not compared with any message sent,
// and repeated acknowledgements are all kept.
IOReturn IOAllowPowerChange(io_connect_t kernelPort, intptr_t notificationID) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    if (bus().openRootPorts.count(kernelPort) == 0) return kIOReturnBadArgument;
    bus().powerAcks.push_back({kernelPort, notificationID});
    return kIOReturnSuccess;
}

// Closes root power ports and nothing else; a second close of the same one returns
// kIOReturnBadArgument.
kern_return_t IOServiceClose(io_connect_t connect) {
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    return bus().openRootPorts.erase(connect) != 0 ? kIOReturnSuccess : kIOReturnBadArgument;
}

IONotificationPortRef IONotificationPortCreate(mach_port_t) {
    auto* port = new IONotificationPortImpl();
    CFRunLoopSourceContext context{};
    // The source keeps a bare pointer to the port, with no retain callbacks in the context. The
    // port must therefore outlive the source's use, which IONotificationPortDestroy sees to by
    // invalidating the source before the delete.
    context.info = port;
    context.perform = performPort;
    port->source = CFRunLoopSourceCreate(nullptr, 0, &context);
    bus().liveCOMObjects++;
    return port;
}

// Under the mutex it first cuts each link that leads to the port, so that plug, unplug and power
// messages no longer reach it; then it takes the source out of its run loops, and frees the port
// last.
void IONotificationPortDestroy(IONotificationPortRef notify) {
    if (notify == nullptr) return;
    CFRunLoopSourceRef source = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(bus().mutex);
        source = notify->source;
        notify->source = nullptr;
        for (auto& w : notify->notifications)
            if (auto n = w.lock()) n->port = nullptr;
        notify->power.reset();
        for (auto& c : bus().powerClients)
            if (c.second == notify) c.second = nullptr;
        auto& all = bus().notifications;
        // Notifications without a port leave the bus list and receive no further events. Their
        // iterators remain valid handles, which the client can still drain and must still release.
        all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& n) { return n->port == nullptr; }), all.end());
    }
    CFRunLoopSourceInvalidate(source);
    CFRelease(source);
    bus().liveCOMObjects--;
    delete notify;
}

// The source is borrowed: the caller adds it to a run loop and does not release it, as the port
// gives up its own reference when destroyed.
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
    return notify == nullptr ? nullptr : notify->source;
}

// Returns an iterator that the client must drain before it gets any callback. For the two arrival
// types, which are treated alike, it already holds the devices present now; for termination it
// starts empty.
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const char* notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification) {
    // The dictionary is used up here as well, before the argument checks, so it is released even
    // when the call fails.
    const Matching m = readMatching(matching);
    if (matching != nullptr) CFRelease(matching);
    if (notifyPort == nullptr || notificationType == nullptr || notification == nullptr) return kIOReturnBadArgument;
    const bool first = std::strcmp(notificationType, kIOFirstMatchNotification) == 0 ||
                       std::strcmp(notificationType, kIOMatchedNotification) == 0;
    const bool terminate = std::strcmp(notificationType, kIOTerminatedNotification) == 0;
    if (!first && !terminate) return kIOReturnUnsupported;
    Bus& b = bus();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    auto n = std::make_shared<Notification>();
    n->port = notifyPort;
    n->terminate = terminate;
    n->matching = m;
    n->callback = callback;
    n->refcon = refCon;
    HandleObject it(HandleObject::kNotification);
    it.notification = n;
    if (first)
        for (const auto& d : b.devices)
            if (m.matches(*d)) it.items.push_back(serviceHandle(d));
    n->iterator = newHandle(std::move(it));
    // The bus list and the iterator's handle share ownership; the port's list just below holds a
    // weak reference. Dropping the iterator's last reference thus ends the notification.
    b.notifications.push_back(n);
    notifyPort->notifications.push_back(n);
    *notification = n->iterator;
    return kIOReturnSuccess;
}

// Creates the plug-in object from which comQuery later makes device or interface objects. The
// result is cleared before the other checks, so a failed call leaves null there.
kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType, CFUUIDRef interfaceType,
                                                IOCFPlugInInterface*** theInterface, SInt32* theScore) {
    if (theInterface == nullptr) return kIOReturnBadArgument;
    *theInterface = nullptr;
    if (pluginType == nullptr || interfaceType == nullptr || !CFEqual(interfaceType, kIOCFPlugInInterfaceID))
        return kIOReturnUnsupported;
    std::lock_guard<std::recursive_mutex> lock(bus().mutex);
    HandleObject* o = findHandle(service);
    if (o == nullptr || !o->device) return kIOReturnBadArgument;
    const bool wantsDevice = CFEqual(pluginType, kIOUSBDeviceUserClientTypeID);
    const bool wantsInterface = CFEqual(pluginType, kIOUSBInterfaceUserClientTypeID);
    // The plug-in type must fit the kind of handle: a device type on an interface handle is
    // refused, and so is any type that is neither of the two.
    if ((wantsDevice && o->kind != HandleObject::kDevice) || (wantsInterface && o->kind != HandleObject::kInterface) ||
        (!wantsDevice && !wantsInterface))
        return kIOReturnUnsupported;
    if (!o->device->attached) return kIOReturnNoDevice;
    // The object can be handed out as a pointer to a table pointer because table is its first
    // word. It starts with one reference, owned by the caller.
    auto* plugin = new ComObject();
    plugin->table = &kPlugInTable;
    plugin->isPlugIn = true;
    plugin->device = o->device;
    plugin->interface = o->interface;
    *theInterface = reinterpret_cast<IOCFPlugInInterface**>(plugin);
    if (theScore != nullptr) *theScore = 0;
    return kIOReturnSuccess;
}

// Drops a single reference. Device or interface objects queried from the plug-in have their own
// counts and are not affected.
kern_return_t IODestroyPlugInInterface(IOCFPlugInInterface** interface) {
    if (interface == nullptr) return kIOReturnBadArgument;
    (*interface)->Release(interface);
    return kIOReturnSuccess;
}

}  // extern "C"
