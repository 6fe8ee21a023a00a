// The add popup's picture roads.
#include "app/filemanager/screen/FileManagerViewController.h"

void FileManagerViewController::addMenuChoice(int) { }
