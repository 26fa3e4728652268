/*
 * Adapts one blob field's memory stream, inside a record buffer, to TStream. The dataset, field,
 * stream and null flag are borrowed references and must outlive this object.
 */
#include <quorvel/odbc/TOEBlobStream.h>

#include <quorvel/framework/TMemoryStream.h>
#include <quorvel/odbc/TCustomOEDataSet.h>

namespace quorvel {

TOEBlobStream::TOEBlobStream(TCustomOEDataSet& dataSet, TField& field, TMemoryStream& stream,
                             unsigned char* nullFlag)
    : dataSet_(dataSet), field_(field), stream_(stream), nullFlag_(nullFlag) {}

int64_t TOEBlobStream::Read(void* buffer, int64_t count) { return stream_.Read(buffer, count); }

int64_t TOEBlobStream::Write(const void* buffer, int64_t count) {
  int64_t written = stream_.Write(buffer, count);
  *nullFlag_ = 1;
  dataSet_.BlobChanged(&field_);
  return written;
}

int64_t TOEBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0
                 : origin == soCurrent ? stream_.Position()
                                       : stream_.Size();
  stream_.SetPosition(base + offset);
  return stream_.Position();
}

}  // namespace quorvel
