#include "qvncore/Message.h"

#include "qvncore/Core.h"
#include "qvncore/MessageManager.h"

namespace qvncore {

std::shared_ptr<Message> Message::find(const std::string& id) {
    return Core::messages().find(id);
}

} // namespace qvncore
