#pragma once
// Links a query to data-aware controls; holds only a reference to the query.

#include <QObject>
#include <QPointer>

#include "uni_query.h"

class TUniDataSource : public QObject {
  Q_OBJECT
 public:
  TUniDataSource() = default;

  TUniQuery* Data_set() const { return data_set_; }
  void Set_data_set(TUniQuery* query) { data_set_ = query; }

 private:
  QPointer<TUniQuery> data_set_;  // cleared when the query goes first
};
