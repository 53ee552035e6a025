// The contact record set of a database object: every contact or a loaded
// lookup, a position in it, and the editing of one contact under its lock.
#pragma once

#include "model/connection.h"
#include "model/object.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace cmhost {

// The fields of a contact.
class FieldsObject : public HostObject {
public:
    FieldsObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c);

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;
    std::shared_ptr<Connection> c_;
};

class ContactObject : public HostObject {
public:
    ContactObject(std::shared_ptr<Host> host, std::shared_ptr<Connection> c);
    ~ContactObject() override { cancelEdit(); }

    void cancelEdit();

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;

private:
    QString current() const;

    std::shared_ptr<Connection> c_;
    Lookup set_;
    bool editing_ = false;
    QString editId_;
    std::int16_t lockLevel_ = 0;
    std::vector<std::pair<int, QString>> pending_;
};

} // namespace cmhost
