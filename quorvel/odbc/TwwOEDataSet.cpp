/*
 * Checks a query's field values against picture masks before a post. PictureMasks holds
 * tab-separated lines, and MaskOf finds a field's mask in them. DoBeforePost first runs the
 * inherited checks, then tests each field that has a mask and rewrites its text to the mask's
 * converted form. DatabaseName and SetDatabaseName link the dataset to a connection by its
 * component name.
 */
#include <quorvel/odbc/TwwOEDataSet.h>

#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/PictureMask.h>
#include <quorvel/odbc/THdbc.h>

namespace quorvel {

TwwOEDataSet::TwwOEDataSet(TComponent* owner) : TOEQuery(owner) { Trace("TwwOEDataSet.Create"); }

TwwOEDataSet::~TwwOEDataSet() { Trace("TwwOEDataSet.Destroy"); }

// Empty while no connection is set.
std::string TwwOEDataSet::DatabaseName() const { return hDbc() ? hDbc()->Name() : std::string(); }

void TwwOEDataSet::SetDatabaseName(const std::string& value) {
  // Without an owner there are no components to search, so the connection stays as it is.
  if (!Owner()) return;
  // A name that is not found, or that names a component other than a THdbc, leaves the current
  // connection in place.
  if (auto* connection = dynamic_cast<THdbc*>(Owner()->FindComponent(value))) SetHdbc(connection);
}

std::string TwwOEDataSet::MaskOf(const TField& field) const {
  for (const std::string& line : pictureMasks_) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || !SameText(line.substr(0, tab), field.FieldName())) continue;
    const size_t end = line.find('\t', tab + 1);
    // The mask runs up to the next tab or, if there is none, to the end of the line. For example,
    // "Phone\t###\tx" has its tabs at 5 and 9, so this returns substr(6, 3), which is "###".
    return line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
  }
  return {};
}

void TwwOEDataSet::DoBeforePost() {
  Trace("TwwOEDataSet.DoBeforePost");
  // The inherited checks run before any mask is looked at.
  TOEQuery::DoBeforePost();
  if (!validateWithMask_) return;
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = *Fields(i);
    if (field.ReadOnly() || field.IsNull()) continue;
    const std::string mask = MaskOf(field);
    if (mask.empty()) continue;
    const TPictureMask picture(mask);
    if (!picture.Valid())
      throw EDatabaseError("Invalid picture mask for field " + field.DisplayName() + ": " +
                           picture.Error());
    const std::string text = field.AsString();
    std::string converted;
    if (picture.Matches(text, &converted)) {
      // The field is written only when the mask changed the text, so a value that already fits is
      // not set again.
      if (converted != text) field.SetAsString(converted);
      continue;
    }
    // The order is: focus the field's control, then run the handler, then throw to stop the post.
    field.FocusControl();
    if (OnInvalidValue) OnInvalidValue(*this, field);
    throw EDatabaseError("Invalid value for field " + field.DisplayName());
  }
}

}  // namespace quorvel
