#pragma once
// A named param, which owns its (empty) model list, and the list of params a point owns.

#include <QString>
#include <cstdint>
#include <memory>

#include "class_model.h"
#include "velm_list.h"

class TVelmParam {
 public:
  TVelmParam(const QString& name, const QString& description, int32_t index);
  TVelmParam(const TVelmParam&) = delete;
  TVelmParam& operator=(const TVelmParam&) = delete;
  ~TVelmParam();

  QString Get_name() const;
  QString Get_description() const;
  int32_t Get_index() const;

  const TVelmModel_List& Model_list() const { return *Models; }

 private:
  friend class TVelm_list<TVelmParam>;

  QString Name;
  QString Description;
  int32_t Index;
  std::unique_ptr<TVelmModel_List> Models;
};

class TVelmparam_List : public TVelm_list<TVelmParam> {
 public:
  using TVelm_list::Delete;
  using TVelm_list::Get_by_name;
  // Fails on an empty name; nullptr when the name is already present.
  TVelmParam* Add(const QString& name, const QString& description);
};
