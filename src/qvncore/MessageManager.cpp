#include "qvncore/MessageManager.h"

#include "qvncore/CoreWorker.h"
#include "qvncore/Database.h"
#include "qvncore/Logger.h"
#include "qvncore/RowWriter.h"
#include "qvncore/StoredText.h"
#include "qvncore/WorkspaceManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace qvncore {

namespace {

// The messages' rows are written off the caller's thread: marking a message read on the main
// thread must not wait for a store that another program holds. What still waits is written when
// the core shuts down (detach).
RowWriter& messageRows() {
    static RowWriter* rows = new RowWriter(MessageManager::kTable, "messages");
    return *rows;
}

// A feed file larger than this is not a message; it is skipped unread.
constexpr std::uintmax_t kMaxFeedFileBytes = 1024 * 1024;

struct FeedEntry {
    Message message;
};

std::string problemKey(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    const auto size = entry.file_size(ec);
    const auto time = entry.last_write_time(ec).time_since_epoch().count();
    return entry.path().filename().string() + "|" + std::to_string(size) + "|" +
           std::to_string(time);
}

// The message in one feed file, or the reason it is unusable.
std::optional<Message> readFeedFile(const std::filesystem::path& path, std::string& problem) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        problem = ec.message();
        return std::nullopt;
    }
    if (size > kMaxFeedFileBytes) {
        problem = "larger than " + std::to_string(kMaxFeedFileBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto object = storedtext::parseObject(text.str());
    if (!object) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    const auto& json = *object;
    if (!json.contains("id") || !json["id"].is_string() || json["id"].get<std::string>().empty()) {
        problem = "no \"id\" text";
        return std::nullopt;
    }
    Message message;
    message.id = repairUtf8(json["id"].get<std::string>());
    if (json.contains("type")) {
        const auto& type = json["type"];
        if (!type.is_number_integer() ||
            type.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            type.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
            problem = "\"type\" is not a 32-bit whole number";
            return std::nullopt;
        }
        message.type = static_cast<MessageType>(type.get<int32_t>());
    }
    for (const char* key : {"body", "createdAt"}) {
        if (json.contains(key) && !json[key].is_string()) {
            problem = std::string("\"") + key + "\" is not text";
            return std::nullopt;
        }
    }
    message.body = repairUtf8(json.value("body", std::string()));
    message.setCreatedAt(repairUtf8(json.value("createdAt", std::string())));
    return message;
}

std::string encode(const Message& message, bool dismissed, int64_t position) {
    return storedtext::dump({{"type", static_cast<int32_t>(message.type)},
                             {"body", message.body},
                             {"createdAt", message.createdAt()},
                             {"pinned", message.pinned},
                             {"seen", message.seen},
                             {"read", message.read},
                             {"dismissed", dismissed},
                             {"position", position}});
}

} // namespace

MessageManager::MessageManager() = default;

MessageManager::~MessageManager() {
    detach();
}

std::shared_ptr<CoreWorker> MessageManager::worker() const {
    std::lock_guard lock(mutex_);
    return worker_;
}

std::vector<Message> MessageManager::active() const {
    std::lock_guard lock(mutex_);
    std::vector<Message> out;
    out.reserve(records_.size());
    for (const auto& record : records_) {
        if (!record.dismissed) {
            out.push_back(*record.message);
        }
    }
    return out;
}

std::shared_ptr<Message> MessageManager::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(id);
    if (it == index_.end() || records_[it->second].dismissed) {
        return nullptr;
    }
    return std::make_shared<Message>(*records_[it->second].message);
}

unsigned long MessageManager::addCallbackC(ChangeCallback callback, void* context) {
    std::lock_guard lock(callbacksMutex_);
    const unsigned long id = nextCallbackId_++;
    callbacks_.push_back({id, callback, context});
    return id;
}

void MessageManager::removeCallback(unsigned long id) {
    {
        std::lock_guard lock(callbacksMutex_);
        std::erase_if(callbacks_, [id](const Registration& r) { return r.id == id; });
    }
    const auto current = worker();
    if (!current || !current->isCurrentThread()) {
        // A call that is running right now ends before the caller frees its context.
        std::lock_guard wait(invokeMutex_);
    }
}

void MessageManager::markRead(const std::string& id) {
    setFlag(id, Flag::read, true);
}

void MessageManager::markSeen(const std::string& id) {
    setFlag(id, Flag::seen, true);
}

void MessageManager::pin(const std::string& id) {
    setFlag(id, Flag::pinned, true);
}

void MessageManager::unpin(const std::string& id) {
    setFlag(id, Flag::pinned, false);
}

void MessageManager::dismiss(const std::string& id) {
    setFlag(id, Flag::dismissed, true);
}

void MessageManager::setFlag(const std::string& id, Flag flag, bool value) {
    {
        std::lock_guard lock(mutex_);
        const auto it = index_.find(id);
        if (it == index_.end()) {
            return;
        }
        Record& record = records_[it->second];
        if (record.dismissed) {
            return;
        }
        if (flag == Flag::dismissed) {
            record.dismissed = true;
        } else {
            // Records are replaced, never changed in place: copies handed out stay as they were.
            auto changed = std::make_shared<Message>(*record.message);
            bool& field = flag == Flag::read   ? changed->read
                          : flag == Flag::seen ? changed->seen
                                               : changed->pinned;
            if (field == value) {
                return;
            }
            field = value;
            record.message = std::move(changed);
        }
        persistLocked(record);
    }
    notifyChanged();
}

void MessageManager::persistLocked(const Record& record) {
    if (database_ != nullptr) {
        messageRows().put(record.message->id,
                          encode(*record.message, record.dismissed, record.position));
    }
}

std::string MessageManager::feedDirectory() const {
    std::lock_guard lock(mutex_);
    return feedDirectory_;
}

void MessageManager::scanFeed() {
    const std::string folder = feedDirectory();
    if (folder.empty()) {
        return;
    }
    std::vector<std::filesystem::directory_entry> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && !name.starts_with(".") &&
            entry.path().extension() == ".json") {
            files.push_back(entry);
        }
    }
    if (ec) {
        Logger::warn("[Messages] The message feed " + folder + " cannot be read: " + ec.message());
        return;
    }
    // The core's order for messages that arrive together: by file name.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path() < b.path(); });

    bool changed = false;
    std::set<std::string> seenIds;
    for (const auto& file : files) {
        std::string problem;
        const auto message = readFeedFile(file.path(), problem);
        std::lock_guard lock(mutex_);
        if (!message) {
            if (reportedProblems_.insert(problemKey(file)).second) {
                Logger::warn("[Messages] Skipping the feed file " + file.path().string() + ": " +
                             problem);
            }
            continue;
        }
        if (!seenIds.insert(message->id).second) {
            if (reportedProblems_.insert(problemKey(file)).second) {
                Logger::warn("[Messages] Skipping the feed file " + file.path().string() +
                             ": another file has the id " + message->id);
            }
            continue;
        }
        const auto known = index_.find(message->id);
        if (known == index_.end()) {
            Record record{std::make_shared<Message>(*message), false, nextPosition_++};
            index_[message->id] = records_.size();
            records_.push_back(record);
            persistLocked(record);
            changed = true;
            continue;
        }
        Record& record = records_[known->second];
        const Message& old = *record.message;
        if (old.type != message->type || old.body != message->body ||
            old.createdAt() != message->createdAt()) {
            auto updated = std::make_shared<Message>(old);
            updated->type = message->type;
            updated->body = message->body;
            updated->setCreatedAt(message->createdAt());
            record.message = std::move(updated);
            persistLocked(record);
            changed = !record.dismissed || changed;
        }
    }
    if (changed) {
        notifyChanged();
    }
}

void MessageManager::rescanFeed() {
    if (const auto current = worker()) {
        current->postAndWait([this] { scanFeed(); });
        waitForCallbacks();
    }
}

void MessageManager::waitForCallbacks() {
    if (const auto current = worker()) {
        current->postAndWait([] {});
    }
}

void MessageManager::notifyChanged() {
    const auto current = worker();
    if (!current) {
        return;
    }
    // Changes that come faster than the callbacks run are told once.
    if (!notifyPending_.exchange(true)) {
        current->post([this] {
            notifyPending_ = false;
            invokeCallbacks();
        });
    }
}

int MessageManager::unreadCountLocked() const {
    int count = 0;
    for (const auto& record : records_) {
        count += !record.dismissed && !record.message->read;
    }
    return count;
}

void MessageManager::invokeCallbacks() {
    std::lock_guard invoking(invokeMutex_);
    int unread = 0;
    {
        std::lock_guard lock(mutex_);
        unread = unreadCountLocked();
    }
    std::vector<Registration> current;
    {
        std::lock_guard lock(callbacksMutex_);
        current = callbacks_;
    }
    for (const auto& registration : current) {
        {
            // Skips one removed by an earlier callback of this round.
            std::lock_guard lock(callbacksMutex_);
            if (std::none_of(callbacks_.begin(), callbacks_.end(),
                             [&](const Registration& r) { return r.id == registration.id; })) {
                continue;
            }
        }
        if (registration.callback != nullptr) {
            registration.callback(registration.context, unread);
        }
    }
}

void MessageManager::attach(Database* database, const std::string& applicationSupportDirectory) {
    detach();
    {
        std::lock_guard lock(mutex_);
        database_ = database;
        messageRows().attach(database);
        if (database != nullptr) {
            std::vector<std::pair<int64_t, Record>> loaded;
            for (const auto& [id, text] : database->readAll(kTable)) {
                const auto object = storedtext::parseObject(text);
                if (!object || !(*object)["position"].is_number_integer()) {
                    Logger::warn("[Messages] Ignoring the unreadable stored message " + id);
                    continue;
                }
                const auto& json = *object;
                auto message = std::make_shared<Message>();
                message->id = id;
                message->type = static_cast<MessageType>(json.value("type", 1));
                message->body = json.value("body", std::string());
                message->setCreatedAt(json.value("createdAt", std::string()));
                message->pinned = json.value("pinned", false);
                message->seen = json.value("seen", false);
                message->read = json.value("read", false);
                const int64_t position = json["position"].get<int64_t>();
                loaded.push_back({position, Record{std::move(message),
                                                   json.value("dismissed", false), position}});
            }
            std::stable_sort(loaded.begin(), loaded.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [position, record] : loaded) {
                index_[record.message->id] = records_.size();
                records_.push_back(std::move(record));
                nextPosition_ = std::max(nextPosition_, position + 1);
            }
        }
        if (!applicationSupportDirectory.empty()) {
            feedDirectory_ =
                (std::filesystem::path(applicationSupportDirectory) / kFeedFolder).string();
        }
        worker_ = std::make_shared<CoreWorker>();
    }
    const std::string folder = feedDirectory();
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string error;
    if (ec || !worker()->watchFolder(
                  folder, [this] { scanFeed(); }, error)) {
        Logger::warn("[Messages] New messages in " + folder +
                     " are read only at start: the folder cannot be watched (" +
                     (ec ? ec.message() : error) + ")");
    }
    // Messages present at start are there before anyone asks; nobody is told of them.
    notifyPending_ = true;
    scanFeed();
    notifyPending_ = false;
}

void MessageManager::detach() {
    std::shared_ptr<CoreWorker> stopping;
    {
        std::lock_guard lock(mutex_);
        stopping = std::move(worker_);
    }
    stopping.reset();
    {
        std::lock_guard lock(callbacksMutex_);
        callbacks_.clear();
    }
    std::lock_guard lock(mutex_);
    messageRows().detach();
    database_ = nullptr;
    feedDirectory_.clear();
    records_.clear();
    index_.clear();
    nextPosition_ = 0;
    reportedProblems_.clear();
}

} // namespace qvncore
