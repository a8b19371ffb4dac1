// The imaging library's start-up: the one call the application's start-up
// makes, once, before it reads a layer file or makes a layer object and
// before other threads use drawing objects.
//
// It installs what the drawing objects' loaders need from imaging: the image
// and filter objects of layers (object types 10 and 3, chunk types 11 and
// 8), the application's image elements for new image objects
// (QonXImageElement, through QonXImageManager::CreateElement), and the hook
// that makes a stored trimming area again when a layer record is read.
// Without it a layer file loads without its image and filter objects and a
// stored crop is lost. Calling it again installs the same services.
#pragma once

void QonFInstallImagingServices();
