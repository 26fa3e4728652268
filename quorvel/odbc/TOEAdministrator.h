#pragma once
// Lists the data sources known to the driver manager, with the driver description of each,
// and tells whether a name is a valid data source name. It changes no data source.
#include <memory>
#include <string>
#include <string_view>

#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TDataSourceType.h>

namespace quorvel {

class TOEAdministrator : public TComponent {
 public:
  explicit TOEAdministrator(TComponent* owner = nullptr);
  ~TOEAdministrator() override;

  // --- Published properties ---
  TDataSourceType DataSourceType() const { return dataSourceType_; }
  // Stores the type and marks the lists stale.
  void SetDataSourceType(TDataSourceType value);
  // Trimmed; stored when empty or a valid data source name, otherwise ignored.
  const std::string& DataSource() const { return dataSource_; }
  void SetDataSource(std::string_view value);
  // Stored only.
  bool Prompt() const { return prompt_; }
  void SetPrompt(bool value) { prompt_ = value; }
  const std::string& Driver() const { return driver_; }
  void SetDriver(std::string value) { driver_ = std::move(value); }
  const std::string& UserName() const { return userName_; }
  void SetUserName(std::string value) { userName_ = std::move(value); }
  const std::string& Password() const { return password_; }
  void SetPassword(std::string value) { password_ = std::move(value); }
  TStrings& Attributes() { return *attributes_; }
  const TStrings& Attributes() const { return *attributes_; }
  void SetAttributes(const TStrings& value);

  // Marks the lists stale; the driver manager is asked again on the next read.
  void Refresh();
  // The names of the data sources of DataSourceType, in the driver manager's order. The same
  // list object every time.
  const TStrings& DataSources();
  // The driver description of the first listed data source of this name (ignoring case);
  // empty when there is none.
  std::string DataSourceDriver(std::string_view name);
  // The installer library's judgement of `name` as a data source name.
  static bool ValidDataSource(std::string_view name);

 private:
  void FillDataSources();

  bool prompt_ = false;
  TDataSourceType dataSourceType_ = dsDefault;
  std::string driver_;
  std::string dataSource_;
  std::string userName_;
  std::string password_;
  std::unique_ptr<TStrings> attributes_;
  std::unique_ptr<TStrings> names_;
  std::unique_ptr<TStrings> descriptions_;  // descriptions_[i] belongs to names_[i]
  bool stale_ = true;
};

}  // namespace quorvel
