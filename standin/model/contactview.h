// A contact view: the contact window's current contact and lookup, as the
// active view or as a view of its own.
#pragma once

#include "model/object.h"

namespace cmhost {

class ViewObject : public HostObject {
public:
    ViewObject(std::shared_ptr<Host> host, bool active) : HostObject(std::move(host)), active_(active) {}

protected:
    automation::Variant call(const std::string &n, automation::CallKind kind,
                             std::vector<automation::Variant> &a, std::u16string_view member) override;

private:
    QString current() const;

    void attach(const QString &path);

    bool active_;
};

} // namespace cmhost
