#pragma once
// A named model, which owns its source, and the list of models a param owns.

#include <QString>
#include <cstdint>
#include <memory>

#include "class_source.h"
#include "velm_list.h"

class TVelmModel {
 public:
  TVelmModel(const QString& name, const QString& description, int32_t index);
  TVelmModel(const TVelmModel&) = delete;
  TVelmModel& operator=(const TVelmModel&) = delete;
  ~TVelmModel();

 private:
  friend class TVelm_list<TVelmModel>;

  QString Name;
  QString Description;
  int32_t Index;
  std::unique_ptr<TVelmSource> Source;
};

// Receives no elements: created empty with its param and destroyed with it.
class TVelmModel_List : public TVelm_list<TVelmModel> {};
