#pragma once
// A measurement point: name, description, index, and what it owns: its param list, its
// picture holder and two sample buffers. Users get plain references to the owned parts.
// The point list owns the points.

#include <QString>
#include <cstdint>
#include <memory>

#include "class_UI_values.h"
#include "class_param.h"
#include "class_velm_image.h"
#include "velm_list.h"

class TVelmPoint {
 public:
  TVelmPoint(const QString& name, const QString& description, int32_t index);
  TVelmPoint(const TVelmPoint&) = delete;
  TVelmPoint& operator=(const TVelmPoint&) = delete;
  ~TVelmPoint();

  QString Get_name() const;
  QString Get_description() const;
  int32_t Get_index() const;

  // The owned parts, changeable only through a point that is itself changeable.
  TVelmPointImage& Image() { return *Image_; }
  const TVelmPointImage& Image() const { return *Image_; }
  TVelmValue_UI& Value_UI_1() { return *Value_UI_1_; }
  const TVelmValue_UI& Value_UI_1() const { return *Value_UI_1_; }
  TVelmValue_UI& Value_UI_2() { return *Value_UI_2_; }
  const TVelmValue_UI& Value_UI_2() const { return *Value_UI_2_; }
  TVelmparam_List& Params() { return *Params_; }
  const TVelmparam_List& Params() const { return *Params_; }

 private:
  friend class TVelm_list<TVelmPoint>;

  QString Name;
  QString Description;
  int32_t Index = -1;
  std::unique_ptr<TVelmPointImage> Image_;
  std::unique_ptr<TVelmValue_UI> Value_UI_1_;
  std::unique_ptr<TVelmValue_UI> Value_UI_2_;
  std::unique_ptr<TVelmparam_List> Params_;
};

class TVelmPoint_List : public TVelm_list<TVelmPoint> {
 public:
  using TVelm_list::Delete;
  using TVelm_list::Get_by_name;
  // Fails on an empty name; nullptr when the name is already present.
  TVelmPoint* Add(const QString& name, const QString& description);
};
