// The history records of a database object (NoteHistory): a record is
// gathered field by field and stored on Update.
#pragma once

#include "model/connection.h"
#include "model/object.h"

#include <QString>

#include <map>
#include <optional>

namespace cmhost {

class HistoryObject : public HostObject {
public:
    HistoryObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c);

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;

private:
    std::shared_ptr<Connection> c_;
    std::optional<std::map<int, QString>> pending_;
};

} // namespace cmhost
