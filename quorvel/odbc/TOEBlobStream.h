#pragma once
// A stream over one blob slot of one record buffer of a query dataset. Reads and seeks act
// on the record's stream; a write also marks the slot not null and signals the change.
#include <cstdint>

#include <quorvel/framework/TStream.h>

namespace quorvel {

class TCustomOEDataSet;
class TField;
class TMemoryStream;

class TOEBlobStream : public TStream {
 public:
  TOEBlobStream(TCustomOEDataSet& dataSet, TField& field, TMemoryStream& stream,
                unsigned char* nullFlag);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  TCustomOEDataSet& dataSet_;
  TField& field_;
  TMemoryStream& stream_;
  unsigned char* nullFlag_;
};

}  // namespace quorvel
