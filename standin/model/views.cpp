/*
 * Hands out view objects on the shared host, either for the active view or as a new one; the flag
 * passed to ViewObject is what tells the two apart. The host's own view type is not touched here.
 */
#include "model/views.h"

#include "model/arguments.h"
#include "model/contactview.h"
#include "model/errors.h"

#include "automation/qt/convert.h"

namespace cmhost {

using namespace automation;

Variant ViewsObject::call(const std::string &n, CallKind kind, std::vector<Variant> &a,
                          std::u16string_view member)
{
    if (kind == CallKind::PropertyPut)
        unknownMember(member);
    if (n == "getactive") {
        expect(a, 0);
        return Variant::object(std::make_shared<ViewObject>(host_, true));
    }
    if (n == "create") {
        expect(a, 2);
        const int type = intArg(a[0]);
        // The result is dropped: the name does not reach the new view.
        textArg(a[1]); // the view's name: any text
        // Checked after both arguments were read, so an argument error comes before this one.
        if (type != 1)
            raise(hosterr::BadViewType, us(QStringLiteral("Views of type %1 cannot be created; only contact "
                                                          "views (type 1).")
                                               .arg(type)));
        return Variant::object(std::make_shared<ViewObject>(host_, false));
    }
    unknownMember(member);
}

} // namespace cmhost
