/*
 * Carries an editor's requests to the process hosting its effect, and that process's answers back
 * to the program's editor code. open() records which host an editor was asked of, and resize(),
 * close() and the answers are all checked against that record. One mutex guards the records, the
 * announced editors and the queue of refused requests; it is released before a message is sent or
 * the program is told anything. Requests no host can take are queued and answered as closed by
 * deliver().
 */
#include "audio-toolbox/HostedEffectEditorLink.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/EffectChainHosts.h"
#include "audio-toolbox/EffectEditorWire.h"
#include "audio-toolbox/HostedEditors.h"

#include <map>
#include <mutex>
#include <vector>

namespace AudioToolboxInternal::HostedEffectEditorLink {

namespace {

using AudioEffectEditors::EditorId;
using EffectEditorWire::EditorMessage;

class Link final : public AudioEffectEditors::Link {
public:
    bool serves(AudioUnit unit) override { return memberOf(unit) != nullptr; }

    bool hasEditor(AudioUnit unit) override {
        auto member = memberOf(unit);
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mAvailable.find(member.get());
        // The map's key is a bare address, which a later member may get once the first is freed;
        // the weak pointer must lead to this same member for the entry to count.
        return member && found != mAvailable.end() && found->second.member.lock() == member && found->second.has;
    }

    void open(AudioUnit unit, EditorId editor, uint64_t window) override {
        auto member = memberOf(unit);
        std::shared_ptr<ChainHost> host;
        uint32_t index = 0;
        if (member) {
            // Read as the data thread reads it; a placement replaced now is freed only later.
            if (const Placement* p = member->placement.load(std::memory_order_acquire); p && p->host) {
                host = p->host;
                index = p->index;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!host || host->failed.load()) {
                // Told from deliver() on the supervisor's turn, not from inside open().
                mNoHost.push_back(editor);
                host.reset();
            } else {
                // Recorded before the message goes out: an answer that found no record would make
                // fromHost() return false, and the host would count as broken.
                mOpen[editor] = Open{host, false};
            }
        }
        if (host)
            host->send(EffectEditorWire::openMessage(editor, index, window));
        else
            EffectHostSupervisor::wake();
    }

    void resize(EditorId editor, AudioEffectEditors::Size size) override {
        if (auto host = hostOf(editor, false)) host->send(EffectEditorWire::resizeMessage(editor, size.width, size.height));
    }

    void close(EditorId editor) override {
        // Marked as closing before the message is sent, so a second close() finds the mark and
        // sends nothing.
        if (auto host = hostOf(editor, true)) host->send(EffectEditorWire::closeMessage(editor));
    }

    bool fromHost(const std::shared_ptr<ChainHost>& host, const std::string& message) {
        const auto m = EffectEditorWire::read(message);
        if (!m) return false;
        switch (m->type) {
            case EditorMessage::Available: {
                // The slot is the host's own claim: with two members, 0 and 1 pass and 2 is
                // refused.
                if (m->slot >= host->members.size()) return false;
                const auto& member = host->members[m->slot];
                std::lock_guard<std::mutex> lock(mMutex);
                // Entries of freed members are dropped at each announcement, or the map would grow
                // with every effect ever made.
                for (auto it = mAvailable.begin(); it != mAvailable.end();)
                    it = it->second.member.expired() ? mAvailable.erase(it) : std::next(it);
                mAvailable[member.get()] = {member, m->flag};
                return true;
            }
            case EditorMessage::Opened:
            case EditorMessage::Resized:
            case EditorMessage::Closed: {
                bool tell;
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    auto found = mOpen.find(m->editor);
                    // Only answers about editors asked of this host.
                    if (found == mOpen.end() || found->second.host.lock() != host) return false;
                    // Copied while locked, since the entry may be erased on the next line.
                    tell = !found->second.closing;
                    if (m->type == EditorMessage::Closed) mOpen.erase(found);
                }
                // Still a valid answer, so true: after open(7) and close(7), a late Opened for 7
                // is swallowed here, and the Closed that follows removes the record.
                if (!tell) return true;
                if (m->type == EditorMessage::Opened)
                    AudioEffectEditors::editorOpened(m->editor, {m->width, m->height}, m->flag);
                else if (m->type == EditorMessage::Resized)
                    AudioEffectEditors::editorResized(m->editor, {m->width, m->height});
                else
                    AudioEffectEditors::editorClosed(m->editor);
                return true;
            }
            default: return false;  // the program's requests are not the host's to send
        }
    }

    void hostGone(const ChainHost& host) {
        std::vector<EditorId> ended;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (auto it = mOpen.begin(); it != mOpen.end();) {
                auto h = it->second.host.lock();
                // Kept only if its host still exists and is another one; records whose host is
                // already destroyed are swept out too.
                if (h && h.get() != &host) {
                    ++it;
                    continue;
                }
                if (!it->second.closing) ended.push_back(it->first);
                it = mOpen.erase(it);
            }
        }
        // Told after the lock is released: a handler calling back into this link would otherwise
        // block on mMutex.
        for (EditorId editor : ended) AudioEffectEditors::editorClosed(editor);
    }

    void deliver() {
        std::vector<EditorId> ended;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The swap empties the queue in one step, so each request is answered once and those
            // added meanwhile wait for the next call.
            ended.swap(mNoHost);
        }
        for (EditorId editor : ended) AudioEffectEditors::editorClosed(editor);
    }

private:
    struct Open {
        // Weak, so an open editor does not keep its host alive.
        std::weak_ptr<ChainHost> host;
        bool closing = false;  // the program closed it: the host's Closed is awaited, no one told
    };
    struct Available {
        std::weak_ptr<HostedMember> member;
        bool has = false;
    };

    static std::shared_ptr<HostedMember> memberOf(AudioUnit unit) {
        if (unit == nullptr) return nullptr;
        // A unit being disposed matches nothing, as its member is no longer alive.
        for (auto& m : EffectHostSupervisor::members())
            if (m->unit.load() == unit && m->alive.load()) return m;
        return nullptr;
    }

    // The host to send to, or null when the editor is unknown, already closing or its host is
    // gone. With closing set, it also marks the record.
    std::shared_ptr<ChainHost> hostOf(EditorId editor, bool closing) {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mOpen.find(editor);
        if (found == mOpen.end() || found->second.closing) return nullptr;
        auto host = found->second.host.lock();
        if (closing) {
            found->second.closing = true;
            // No Closed can come from a host that is gone, so the record ends here.
            if (!host || host->gone.load()) mOpen.erase(found);
        }
        return host && !host->gone.load() ? host : nullptr;
    }

    std::mutex mMutex;
    std::map<EditorId, Open> mOpen;
    // The key is only compared, never followed; the weak pointer in the value tells whether the
    // member still exists.
    std::map<const HostedMember*, Available> mAvailable;
    std::vector<EditorId> mNoHost;  // asked with no host to show them: closed on the next turn
};

Link& link() {
    static Link* l = new Link;  // lives as long as the supervisor
    return *l;
}

}  // namespace

void install() {
    // Later calls do nothing, so the link is added once.
    static std::once_flag once;
    std::call_once(once, [] { AudioEffectEditors::addLink(&link()); });
}

bool fromHost(const std::shared_ptr<ChainHost>& host, const std::string& message) { return link().fromHost(host, message); }
void hostGone(const ChainHost& host) { link().hostGone(host); }
void deliver() { link().deliver(); }

}  // namespace AudioToolboxInternal::HostedEffectEditorLink
