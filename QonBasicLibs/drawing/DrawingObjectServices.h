// The creators and calls of drawing-object classes that live above the
// drawing layer: the image elements fill in the image, filter and link
// entries, the text and calendar rendering the text, GDI and calendar
// entries. The table is set once at start-up; an absent entry (or no
// table) makes the creator that needs it return null and the call that needs
// it fail, so the drawing loaders take their failure paths.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

class QonZBSBase;
class QonZTccb;

struct DrawingObjectServices {
  // Text and calendar rendering. Each constructor takes the cache image and
  // owns it from then on; null when the object cannot be made (the image is
  // then left to the caller).
  QonZBSBase* (*newText)(QonZTccb* cache);      // object type 2
  QonZBSBase* (*newText2)(QonZTccb* cache);     // object type 9
  QonZBSBase* (*newText4)(QonZTccb* cache);     // object type 13
  QonZBSBase* (*newGdi)(QonZTccb* cache);       // object type 6
  QonZBSBase* (*newCalendar)(QonZTccb* cache);  // object type 7
  // A type-9 text with the text and settings of a type-2 text, or null.
  QonZBSBase* (*convertText2)(QonZBSBase* text);
  // The text object's SetText (bytes, flag): 0 when it took the text.
  int16_t (*setText)(QonZBSBase* text, const char* bytes, int32_t flag);
  // Metafile loads into a GDI object: true when loaded.
  bool (*loadWmfFile)(QonZBSBase* gdi, const char* path, int32_t option);
  bool (*loadEmfFile)(QonZBSBase* gdi, const char* path);
  // A calendar layer file read into a new layer, objects made by the factory
  // and images by the function; null on failure.
  QonZLayer* (*loadCalendarLayerFile)(const char* path, QonZLayerFactory factory, TccbCreateFunction tccb);

  // Image elements. An image object (type 10), a copy of source when given.
  QonZBSBase* (*newImage)(QonZBSBase* source);
  // A filter object (type 3) over an image that becomes its image 0.
  QonZBSBase* (*newFilter)(QonZTccb* tccb);
  // A new image element without body, or null; the image object's setters
  // take it over (flag 1: bring the image up to date at once), and release
  // drops an element no object took.
  void* (*newImageElement)();
  void (*releaseImageElement)(void* element);
  int16_t (*setPrimaryElement)(QonZBSBase* image, void* element, int32_t flag);
  int16_t (*setSecondaryElement)(QonZBSBase* image, void* element, int32_t flag);
  bool (*hasLinkedImage)(QonZBSBase* image);
  void* (*getPrimaryElement)(QonZBSBase* image);
  // The element's body that links to an image file, or null.
  void* (*getLinkBody)(void* element);
  bool (*isBodyAvailable)(void* body);
  // Link descriptors: made empty, filled by a body (0 when filled), compared
  // by linked file, paths 0 and 1 (null when absent), deleted.
  void* (*newLinkDescriptor)();
  void (*deleteLinkDescriptor)(void* descriptor);
  int16_t (*getLinkDescriptor)(void* body, void* descriptor);
  bool (*isSameLink)(void* a, void* b);
  const char* (*getLinkPath)(void* descriptor, int32_t which);
  // Looks a linked file up (work buffer of the given size): 0 when found.
  // Flag 0 asks for a look-up for reading only: nothing is created, moved
  // or written.
  int16_t (*locateLinkedFile)(char* work, int32_t workSize, const char* path, int32_t flag);
  int16_t (*setSmallImageSize)(QonZBSBase* image, int32_t size, int32_t flag, int32_t request);

  // Setters of the type-13 text object: font (name, size), colour (4
  // bytes), maker flag (byte, refresh) and maker option; 0 when taken.
  int16_t (*setTextFont)(QonZBSBase* text, const char* face, int32_t size);
  int16_t (*setTextColor)(QonZBSBase* text, const uint8_t color[4]);
  int16_t (*setMakerFlag)(QonZBSBase* text, uint8_t flag, int32_t refresh);
  int16_t (*setMakerOption)(QonZBSBase* text, int32_t option);
  // The text colour of a text object (types 2, 9, 12 and 13) into its three
  // colour bytes, in the order of a pixel; 0 when answered.
  int16_t (*getTextColor)(QonZBSBase* text, uint8_t color[3]);
};

// Null removes every entry. The table is copied.
void SetDrawingObjectServices(const DrawingObjectServices* services);
// The entries in force (all null when none were set).
const DrawingObjectServices& GetDrawingObjectServices();
