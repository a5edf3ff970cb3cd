#include "store/NVBZKeychainAccountPersistor.h"

#include "store/NVBZAccount.h"

#include "portable-core/log/DebugPrint.h"
#include "security/SecItem.h"

NPL_DBG_MODULE("Store");

namespace {

CFStringRef toCF(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.constData()), utf8.size(),
                                   kCFStringEncodingUTF8, false);
}

QString fromCF(CFTypeRef value)
{
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    const auto str = static_cast<CFStringRef>(value);
    if (const char* direct = CFStringGetCStringPtr(str, kCFStringEncodingUTF8))
        return QString::fromUtf8(direct);
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8) + 1;
    QByteArray buffer(size, '\0');
    if (!CFStringGetCString(str, buffer.data(), size, kCFStringEncodingUTF8))
        return {};
    return QString::fromUtf8(buffer.constData());
}

QByteArray toUtf8(CFStringRef str)
{
    return fromCF(str).toUtf8();
}

CFMutableDictionaryRef newQuery()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

void setText(CFMutableDictionaryRef dict, CFStringRef key, const QString& text)
{
    CFStringRef value = toCF(text);
    CFDictionarySetValue(dict, key, value);
    CFRelease(value);
}

QByteArray errorMessage(OSStatus status)
{
    CFStringRef message = SecCopyErrorMessageString(status, nullptr);
    const QByteArray text = fromCF(message).toUtf8();
    if (message)
        CFRelease(message);
    return text;
}

}  // namespace

NVBZKeychainAccountPersistor::NVBZKeychainAccountPersistor(const QString& baseUrl, const QString& clientId)
    : baseUrl(baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) : baseUrl), clientId(clientId)
{
}

QString NVBZKeychainAccountPersistor::GetKeychainEntryServerAttribute() const
{
    return baseUrl + QLatin1Char('/') + clientId;
}

CFDictionaryRef NVBZKeychainAccountPersistor::CopyKeychainEntryForAccountWithID(CFStringRef accountID)
{
    CFMutableDictionaryRef query = newQuery();
    if (!query) {
        NPL_WRN("failed to create mutable dict");
        return nullptr;
    }
    CFDictionarySetValue(query, kSecClass, kSecClassInternetPassword);
    setText(query, kSecAttrServer, GetKeychainEntryServerAttribute());
    CFDictionarySetValue(query, kSecAttrAccount, accountID);
    CFDictionarySetValue(query, kSecReturnAttributes, kCFBooleanTrue);
    CFDictionarySetValue(query, kSecMatchLimit, kSecMatchLimitOne);
    CFDictionarySetValue(query, kSecReturnData, kCFBooleanTrue);
    CFTypeRef result = nullptr;
    const OSStatus status = SecItemCopyMatching(query, &result);
    CFRelease(query);
    if (!result) {
        NPL_WRN("SecItemCopyMatching returned nil matching result");
        return nullptr;
    }
    if (status != errSecSuccess) {
        NPL_ERR("SecItemCopyMatching error (%d)", static_cast<int>(status));
        CFRelease(result);
        return nullptr;
    }
    if (CFGetTypeID(result) != CFDictionaryGetTypeID()) {
        NPL_WRN("SecItemCopyMatching result type mismatch");
        CFRelease(result);
        return nullptr;
    }
    return static_cast<CFDictionaryRef>(result);
}

NVBZAccount* NVBZKeychainAccountPersistor::LoadAccountWithID(const std::string& type, CFStringRef accountID)
{
    CFDictionaryRef entry = CopyKeychainEntryForAccountWithID(accountID);
    if (!entry)
        return nullptr;
    NVBZAccount* account = nullptr;
    const void* value = CFDictionaryGetValue(entry, kSecValueData);
    const auto block = loadingBlocks.find(type);
    if (value && CFGetTypeID(value) == CFDataGetTypeID() && block != loadingBlocks.end() && block->second) {
        const auto data = static_cast<CFDataRef>(value);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                                               static_cast<qsizetype>(CFDataGetLength(data)));
        account = block->second(text);
    }
    CFRelease(entry);
    return account;
}

std::vector<NVBZAccount*> NVBZKeychainAccountPersistor::LoadAllAccountsOfType(std::string type)
{
    std::vector<NVBZAccount*> accounts;
    CFMutableDictionaryRef query = newQuery();
    if (!query) {
        NPL_WRN("CFDictionaryCreateMutable returned nil");
        return accounts;
    }
    CFDictionarySetValue(query, kSecClass, kSecClassInternetPassword);
    setText(query, kSecAttrServer, GetKeychainEntryServerAttribute());
    CFDictionarySetValue(query, kSecReturnAttributes, kCFBooleanTrue);
    CFDictionarySetValue(query, kSecMatchLimit, kSecMatchLimitAll);
    CFTypeRef result = nullptr;
    const OSStatus status = SecItemCopyMatching(query, &result);
    CFRelease(query);
    if (!result) {
        NPL_INF("SecItemCopyMatching no item found (%d)", static_cast<int>(status));
        return accounts;
    }
    if (status != errSecSuccess) {
        NPL_ERR("SecItemCopyMatching error (%d)", static_cast<int>(status));
        CFRelease(result);
        return accounts;
    }
    if (CFGetTypeID(result) != CFArrayGetTypeID()) {
        NPL_WRN("SecItemCopyMatching result type mismatch");
        CFRelease(result);
        return accounts;
    }
    const auto items = static_cast<CFArrayRef>(result);
    for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
        const auto item = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items, i));
        const void* id = item && CFGetTypeID(item) == CFDictionaryGetTypeID()
                             ? CFDictionaryGetValue(item, kSecAttrAccount)
                             : nullptr;
        if (!id || CFGetTypeID(id) != CFStringGetTypeID()) {
            NPL_WRN("found keychain item with missing account (ignore)");
            continue;
        }
        if (NVBZAccount* account = LoadAccountWithID(type, static_cast<CFStringRef>(id))) {
            NPL_INF("restored account (%s, %s)", type.c_str(), toUtf8(static_cast<CFStringRef>(id)).constData());
            accounts.push_back(account);
        }
    }
    CFRelease(result);
    return accounts;
}

bool NVBZKeychainAccountPersistor::WriteAccount(NVBZAccount* account)
{
    if (account->accountID.isEmpty()) {
        NPL_WRN("cannot write account with empty account id");
        return false;
    }
    CFStringRef id = toCF(account->accountID);
    if (CFDictionaryRef existing = CopyKeychainEntryForAccountWithID(id)) {
        CFRelease(existing);
        CFRelease(id);
        return UpdateAccount(account);
    }
    const QByteArray bytes = account->GetPersistentData().toUtf8();
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.constData()), bytes.size());
    if (!data) {
        NPL_WRN("account data is nil");
        CFRelease(id);
        return false;
    }
    CFMutableDictionaryRef attributes = newQuery();
    CFDictionarySetValue(attributes, kSecClass, kSecClassInternetPassword);
    CFDictionarySetValue(attributes, kSecAttrAccount, id);
    setText(attributes, kSecAttrServer, GetKeychainEntryServerAttribute());
    CFDictionarySetValue(attributes, kSecValueData, data);
    const OSStatus status = SecItemAdd(attributes, nullptr);
    CFRelease(attributes);
    CFRelease(data);
    CFRelease(id);
    if (status != errSecSuccess)
        NPL_ERR("SecItemAdd error (%d), %s", static_cast<int>(status), errorMessage(status).constData());
    return status == errSecSuccess;
}

bool NVBZKeychainAccountPersistor::UpdateAccount(NVBZAccount* account)
{
    if (account->accountID.isEmpty()) {
        NPL_WRN("cannot update account with empty id");
        return false;
    }
    const QString text = account->GetPersistentData();
    if (text.isEmpty()) {
        NPL_WRN("account data is empty");
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.constData()), bytes.size());
    if (!data) {
        NPL_WRN("account data is nil");
        return false;
    }
    CFMutableDictionaryRef query = newQuery();
    CFDictionarySetValue(query, kSecClass, kSecClassInternetPassword);
    setText(query, kSecAttrServer, GetKeychainEntryServerAttribute());
    setText(query, kSecAttrAccount, account->accountID);
    CFMutableDictionaryRef change = newQuery();
    CFDictionarySetValue(change, kSecValueData, data);
    const OSStatus status = SecItemUpdate(query, change);
    CFRelease(change);
    CFRelease(query);
    CFRelease(data);
    if (status != errSecSuccess) {
        NPL_ERR("SecItemUpdate error (%d), %s", static_cast<int>(status), errorMessage(status).constData());
        return false;
    }
    return true;
}

bool NVBZKeychainAccountPersistor::DeleteAccount(NVBZAccount* account)
{
    if (account->accountID.isEmpty()) {
        NPL_WRN("cannot delete account with empty account id");
        return false;
    }
    CFMutableDictionaryRef query = newQuery();
    CFDictionarySetValue(query, kSecClass, kSecClassInternetPassword);
    setText(query, kSecAttrServer, GetKeychainEntryServerAttribute());
    setText(query, kSecAttrAccount, account->accountID);
    const OSStatus status = SecItemDelete(query);
    CFRelease(query);
    if (status != errSecSuccess)
        NPL_ERR("SecItemDelete error (%d), %s", static_cast<int>(status), errorMessage(status).constData());
    // No item left is what the caller asked for.
    return status == errSecSuccess || status == errSecItemNotFound;
}
