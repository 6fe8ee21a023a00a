#pragma once

#include <libxml/tree.h>

#include <string>

class CatalogueElement;
class CatalogueTree;

// Builds the volume map from the catalogue. Only the catalogue's "Local" root is shared; the cloud
// root and all below it stay invisible to computers. Thread: the catalogue's (main).

// The name computers see for a catalogue item: a folder's title, a document's title "." the
// extension of its disk name.
std::string mapDisplayName(const CatalogueElement& item);

// Appends one element per child of `fileManagerNode` to `mapElement`, in catalogue order and nested
// as in the catalogue: a `Folder` (key, name and systemName = title) or a `File` (key, name = title
// "." extension of the disk name, systemName = the disk name).
void createFileServerXml(xmlNode* mapElement, const CatalogueElement& fileManagerNode);

// The whole map as text: `XML` holding one `Volume` (key "1", the drive name, the folder of the
// local documents, translated paths) filled from the "Local" root; a catalogue without that root
// gives an empty Volume.
std::string fileServerXmlText(const CatalogueTree& catalogue);
