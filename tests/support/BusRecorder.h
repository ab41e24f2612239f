#pragma once

// Records the posts on one notification centre, in order. By default it keeps the desktop-layer
// messages ("qvn...") of the workspace centre and leaves out the workspace's own application
// notifications that share that centre.

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

class BusRecorder {
public:
    explicit BusRecorder(
        platform::NotificationCenter& center = platform::NotificationCenter::workspaceCenter(),
        std::string namePrefix = "qvn")
        : prefix_(std::move(namePrefix)) {
        observer_ = platform::ScopedObserver(
            center, center.addObserver("", platform::Delivery::inlineOnPostingThread,
                                       [this](const platform::Notification& n) {
                                           if (n.name.starts_with(prefix_)) {
                                               posts.push_back(n);
                                           }
                                       }));
    }

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& post : posts) {
            n += post.name == name ? 1 : 0;
        }
        return n;
    }

    // The "window" values of every post of `name`; posts without one are left out.
    std::vector<uint32_t> windows(const std::string& name) const {
        std::vector<uint32_t> out;
        for (const auto& post : posts) {
            const auto it = post.userInfo.constFind("window");
            if (post.name == name && it != post.userInfo.constEnd()) {
                out.push_back(it->value<uint32_t>());
            }
        }
        return out;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& post : posts) {
            out.push_back(post.name);
        }
        return out;
    }

    void clear() { posts.clear(); }

    std::vector<platform::Notification> posts;

private:
    std::string prefix_;
    platform::ScopedObserver observer_;
};

} // namespace quorvane::testing
