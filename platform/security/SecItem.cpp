/*
 * Turns keychain calls made with CF dictionaries into calls on one process-wide backend, either
 * the Secret Service or memory. The item functions first check the dictionary and copy its values
 * into C++ strings, then take gMutex for the backend work. Writes search and change under that one
 * lock, so no other call can slip in between. The backend is picked on first use and stays until a
 * SecSimulation function replaces it. Nonzero backend statuses go back to the caller unchanged, so
 * backends must speak in OSStatus values.
 */
#include "security/SecItem.h"

#include "security/KeychainBackend.h"
#include "security/Simulation.h"

#include "stand-in-log/StandInLog.h"

#include <mutex>

STANDIN_LOG_MODULE("Security");

const CFStringRef kSecClass = CFSTR("class");
const CFStringRef kSecClassInternetPassword = CFSTR("inet");
const CFStringRef kSecAttrServer = CFSTR("srvr");
const CFStringRef kSecAttrAccount = CFSTR("acct");
const CFStringRef kSecValueData = CFSTR("v_Data");
const CFStringRef kSecReturnAttributes = CFSTR("r_Attributes");
const CFStringRef kSecReturnData = CFSTR("r_Data");
const CFStringRef kSecMatchLimit = CFSTR("m_Limit");
const CFStringRef kSecMatchLimitOne = CFSTR("m_LimitOne");
const CFStringRef kSecMatchLimitAll = CFSTR("m_LimitAll");

namespace {

// Guards gBackend and gFailNextWrite, and stays held during backend calls made through them. It is
// not recursive, so the helpers below that touch this state leave locking to their callers.
std::mutex gMutex;
std::unique_ptr<security::KeychainBackend> gBackend;
int gFailNextWrite = 0;

// Call with gMutex held. The choice is made once: after falling back to memory, a Secret Service
// that starts later is not picked up by itself.
security::KeychainBackend& backend()
{
    if (!gBackend) {
        gBackend = security::makeSecretServiceKeychain();
        if (gBackend) {
            STANDIN_INF("keychain items are kept by the Secret Service");
        } else {
            gBackend = security::makeMemoryKeychain();
            STANDIN_WRN("no Secret Service answers: keychain items are kept in memory for this run only");
        }
    }
    return *gBackend;
}

// Reading the status also clears it, so one injected failure hits one write. The write functions
// call this after checking their arguments, so a call refused with errSecParam does not use it up.
bool takeInjectedFailure(OSStatus& status)
{
    status = gFailNextWrite;
    gFailNextWrite = 0;
    return status != 0;
}

// Dictionary values can be of any CF type, hence the type check before the cast. On false, out is
// left as it was.
bool stringValue(CFTypeRef value, std::string& out)
{
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    const auto str = static_cast<CFStringRef>(value);
    // The direct pointer is only a shortcut and may be null for a perfectly good string; the copy
    // below then does the work.
    if (const char* direct = CFStringGetCStringPtr(str, kCFStringEncodingUTF8)) {
        out = direct;
        return true;
    }
    // The size is the worst case for UTF-8 plus one for the terminator, so the buffer is usually
    // too long and is cut to the real length afterwards.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8) + 1;
    std::string buffer(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(str, buffer.data(), size, kCFStringEncodingUTF8))
        return false;
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    out = std::move(buffer);
    return true;
}

// A missing key counts as false.
bool isTrue(CFDictionaryRef dict, CFStringRef key)
{
    const void* value = CFDictionaryGetValue(dict, key);
    return value && CFEqual(value, kCFBooleanTrue);
}

// Reads class, server and (optional) account of a query. False for anything but an
// internet-password query naming a server.
bool readQuery(CFDictionaryRef query, std::string& server, std::optional<std::string>& account)
{
    if (!query || CFGetTypeID(query) != CFDictionaryGetTypeID())
        return false;
    const void* cls = CFDictionaryGetValue(query, kSecClass);
    if (!cls || !CFEqual(cls, kSecClassInternetPassword))
        return false;
    if (!stringValue(CFDictionaryGetValue(query, kSecAttrServer), server))
        return false;
    // No account leaves the optional empty, which means every account of the server. An account of
    // the wrong type fails instead, so a malformed query cannot widen into one that updates or
    // deletes all of them.
    if (const void* acct = CFDictionaryGetValue(query, kSecAttrAccount)) {
        std::string text;
        if (!stringValue(acct, text))
            return false;
        account = std::move(text);
    }
    return true;
}

bool readData(CFDictionaryRef dict, std::string& out)
{
    const void* value = CFDictionaryGetValue(dict, kSecValueData);
    if (!value || CFGetTypeID(value) != CFDataGetTypeID())
        return false;
    const auto data = static_cast<CFDataRef>(value);
    const UInt8* bytes = CFDataGetBytePtr(data);
    // The length comes from the CFData, so zero bytes inside the data survive. A null pointer
    // gives an empty string, and empty data is accepted.
    out.assign(reinterpret_cast<const char*>(bytes), bytes ? static_cast<size_t>(CFDataGetLength(data)) : 0);
    return true;
}

// The caller owns the result. Data alone gives a CFData, attributes alone a dictionary without
// kSecValueData, and both a dictionary with it. With neither flag the result is null, which
// SecItemCopyMatching rules out before calling.
CFTypeRef makeResult(const security::KeychainItem& item, bool attributes, bool data)
{
    CFDataRef bytes = nullptr;
    if (data)
        bytes = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(item.data.data()),
                             static_cast<CFIndex>(item.data.size()));
    if (!attributes)
        return bytes;
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(dict, kSecClass, kSecClassInternetPassword);
    CFStringRef server = CFStringCreateWithCString(nullptr, item.server.c_str(), kCFStringEncodingUTF8);
    CFStringRef account = CFStringCreateWithCString(nullptr, item.account.c_str(), kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, kSecAttrServer, server);
    CFDictionarySetValue(dict, kSecAttrAccount, account);
    // The dictionary has retained both strings, so the creation references are given up here.
    CFRelease(server);
    CFRelease(account);
    if (bytes) {
        CFDictionarySetValue(dict, kSecValueData, bytes);
        CFRelease(bytes);
    }
    return dict;
}

}  // namespace

OSStatus SecItemCopyMatching(CFDictionaryRef query, CFTypeRef* result)
{
    // Cleared before any check, so every error return leaves the caller with null rather than a
    // stale pointer.
    if (result)
        *result = nullptr;
    std::string server;
    std::optional<std::string> account;
    if (!readQuery(query, server, account))
        return errSecParam;
    const void* limit = CFDictionaryGetValue(query, kSecMatchLimit);
    const bool all = limit && CFEqual(limit, kSecMatchLimitAll);
    const bool wantAttributes = isTrue(query, kSecReturnAttributes);
    const bool wantData = isTrue(query, kSecReturnData);

    std::vector<security::KeychainItem> items;
    {
        // The lock covers only the search. The items found are copies, so the CF results can be
        // built after it is released.
        std::lock_guard lock(gMutex);
        const int32_t status = backend().find(server, account, items);
        if (status != 0)
            return status;
    }
    if (items.empty())
        return errSecItemNotFound;
    // Without a result pointer or a return key the call is a plain existence test.
    if (!result || (!wantAttributes && !wantData))
        return errSecSuccess;
    // Any limit other than kSecMatchLimitAll, including none, means one: the first item in the
    // backend's order.
    if (!all) {
        *result = makeResult(items.front(), wantAttributes, wantData);
        return errSecSuccess;
    }
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const auto& item : items) {
        CFTypeRef entry = makeResult(item, wantAttributes, wantData);
        CFArrayAppendValue(array, entry);
        CFRelease(entry);
    }
    *result = array;
    return errSecSuccess;
}

// Unlike the other calls, adding needs an account, because server and account together identify an
// item. The result is only ever set to null.
OSStatus SecItemAdd(CFDictionaryRef attributes, CFTypeRef* result)
{
    if (result)
        *result = nullptr;
    security::KeychainItem item;
    std::optional<std::string> account;
    if (!readQuery(attributes, item.server, account) || !account || !readData(attributes, item.data))
        return errSecParam;
    item.account = *account;
    std::lock_guard lock(gMutex);
    OSStatus injected;
    if (takeInjectedFailure(injected))
        return injected;
    // Duplicates must be caught here: the Secret Service backend's add stores without looking for
    // an existing item.
    std::vector<security::KeychainItem> existing;
    if (const int32_t status = backend().find(item.server, item.account, existing); status != 0)
        return status;
    if (!existing.empty())
        return errSecDuplicateItem;
    return backend().add(item);
}

// Only kSecValueData of attributesToUpdate is read, so server and account cannot be changed this
// way.
OSStatus SecItemUpdate(CFDictionaryRef query, CFDictionaryRef attributesToUpdate)
{
    std::string server;
    std::optional<std::string> account;
    std::string data;
    if (!readQuery(query, server, account) || !attributesToUpdate || !readData(attributesToUpdate, data))
        return errSecParam;
    std::lock_guard lock(gMutex);
    OSStatus injected;
    if (takeInjectedFailure(injected))
        return injected;
    std::vector<security::KeychainItem> items;
    if (const int32_t status = backend().find(server, account, items); status != 0)
        return status;
    if (items.empty())
        return errSecItemNotFound;
    // The items come from find and are passed back with only the data replaced, because the Secret
    // Service backend needs their added stamp to hit the same stored item. The first failure ends
    // the loop; items before it keep the new data.
    for (auto& item : items) {
        item.data = data;
        if (const int32_t status = backend().update(item); status != 0)
            return status;
    }
    return errSecSuccess;
}

OSStatus SecItemDelete(CFDictionaryRef query)
{
    std::string server;
    std::optional<std::string> account;
    if (!readQuery(query, server, account))
        return errSecParam;
    std::lock_guard lock(gMutex);
    OSStatus injected;
    if (takeInjectedFailure(injected))
        return injected;
    std::vector<security::KeychainItem> items;
    if (const int32_t status = backend().find(server, account, items); status != 0)
        return status;
    if (items.empty())
        return errSecItemNotFound;
    // Each match is removed by its own server and account, even when the query named no account. A
    // failure stops the loop with the earlier items already gone.
    for (const auto& item : items) {
        if (const int32_t status = backend().remove(item.server, item.account); status != 0)
            return status;
    }
    return errSecSuccess;
}

CFStringRef SecCopyErrorMessageString(OSStatus status, void* reserved)
{
    (void)reserved;
    const char* text = nullptr;
    switch (status) {
    case errSecSuccess: text = "No error."; break;
    case errSecParam: text = "One or more parameters passed to a function were not valid."; break;
    case errSecAllocate: text = "Failed to allocate memory."; break;
    case errSecNotAvailable: text = "No keychain is available."; break;
    case errSecDuplicateItem: text = "The specified item already exists in the keychain."; break;
    case errSecItemNotFound: text = "The specified item could not be found in the keychain."; break;
    case errSecInteractionNotAllowed: text = "User interaction is not allowed."; break;
    case errSecDecode: text = "Unable to decode the provided data."; break;
    default: break;
    }
    if (text)
        return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    // A status outside the table still gets a text: -1 gives "Unknown keychain error (-1)."
    const std::string unknown = "Unknown keychain error (" + std::to_string(status) + ").";
    return CFStringCreateWithCString(nullptr, unknown.c_str(), kCFStringEncodingUTF8);
}

namespace SecSimulation {

void useMemoryKeychain()
{
    std::lock_guard lock(gMutex);
    gBackend = security::makeMemoryKeychain();
    // A failure still waiting is dropped, so it cannot leak from one test into the next.
    gFailNextWrite = 0;
}

bool useSecretService()
{
    // Created before the lock is taken and before gBackend is touched, so a failed attempt leaves
    // the current keychain in use.
    auto service = security::makeSecretServiceKeychain();
    if (!service)
        return false;
    std::lock_guard lock(gMutex);
    gBackend = std::move(service);
    gFailNextWrite = 0;
    return true;
}

std::string backendName()
{
    std::lock_guard lock(gMutex);
    return backend().name();
}

// A second call replaces a status still waiting, and 0 cancels it.
void failNextWrite(int status)
{
    std::lock_guard lock(gMutex);
    gFailNextWrite = status;
}

}  // namespace SecSimulation
