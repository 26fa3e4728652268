/*
 * Converts between TDateTime values and the raw bytes that date and time fields keep in their
 * dataset. A date or time field stores one 32-bit part of a TTimeStamp, and a date-time field
 * stores a double count of milliseconds. The string, float and variant accessors all pass through
 * GetAsDateTime or SetAsDateTimeValue, so the encoding lives in those two methods.
 */
#include <quorvel/framework/TDateTimeFields.h>

#include <quorvel/framework/Text.h>

namespace quorvel {

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner, ftDateTime) {}
TDateTimeField::TDateTimeField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}

// A date-time field holds an 8-byte double. Date and time fields each hold one 4-byte part of the
// stamp.
int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

TDateTime TDateTimeField::GetAsDateTime() const {
  TTimeStamp stamp;
  switch (DataType()) {
    case ftDate:
      // A null value returns 0 before the stamp is converted.
      if (!GetData(&stamp.Date)) return 0;
      break;
    case ftTime:
      if (!GetData(&stamp.Time)) return 0;
      // A time field stores no date, so the fixed kDateDelta date completes the stamp.
      stamp.Date = kDateDelta;
      break;
    default: {
      double msecs = 0;
      if (!GetData(&msecs)) return 0;
      stamp = MSecsToTimeStamp(msecs);
    }
  }
  return TimeStampToDateTime(stamp);
}

double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }

std::string TDateTimeField::GetAsString() const {
  // A null value gives empty text rather than the text for the value 0.
  if (IsNull()) return {};
  TDateTime value = GetAsDateTime();
  switch (DataType()) {
    case ftDate:
      return DateToStr(value);
    case ftTime:
      return TimeToStr(value);
    default:
      return DateTimeToStr(value);
  }
}

Variant TDateTimeField::GetAsVariant() const { return Variant::FromDateTime(GetAsDateTime()); }

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);  // raises for a day outside years 1 to 9999
  switch (DataType()) {
    case ftDate:
      // A date field keeps only stamp.Date, so any time of day in the value is dropped.
      SetData(&stamp.Date);
      break;
    case ftTime:
      SetData(&stamp.Time);
      break;
    default: {
      double msecs = TimeStampToMSecs(stamp);
      SetData(&msecs);
    }
  }
}

void TDateTimeField::SetAsFloatValue(double value) { SetAsDateTimeValue(value); }

void TDateTimeField::SetAsStringValue(std::string_view value) {
  // Blank or all-whitespace text clears the field. Any other text is parsed as a full date and
  // time, then cut to the field's kind.
  if (Trim(value).empty())
    Clear();
  else
    SetAsDateTimeValue(StrToDateTime(value));
}

void TDateTimeField::SetAsVariantValue(const Variant& value) {
  SetAsDateTimeValue(value.AsDateTime());
}

}  // namespace quorvel
