#ifndef VLMLAYERMETADATAFORMATTER_H
#define VLMLAYERMETADATAFORMATTER_H

#include "velm_core.h"
#include "vlmlayermetadata.h"

/**
 * Turns layer metadata into HTML for display: each section method returns an HTML table of one
 * section of the metadata. Every text of the metadata is escaped; URLs become links only for
 * the web, file and mail schemes.
 */
class VELM_CORE_EXPORT VlmLayerMetadataFormatter
{
  public:

    /**
     * Constructor for VlmLayerMetadataFormatter; the formatter keeps its own copy of
     * \a metadata.
     */
    VlmLayerMetadataFormatter( const VlmLayerMetadata &metadata )
      : mMetadata( metadata )
    {}

    //! Formats the "Access" section (fees, licenses, rights, constraints) as an HTML table.
    QString accessSectionHtml() const;

    //! Formats the "Contacts" section as an HTML table.
    QString contactsSectionHtml() const;

    /**
     * Formats the "Extents" section (spatial and temporal extents) as an HTML table;
     * \a showSpatialExtent says whether the spatial extent is shown.
     */
    QString extentSectionHtml( const bool showSpatialExtent = true ) const;

    //! Formats the "History" section as an HTML table.
    QString historySectionHtml() const;

    //! Formats the "Identification" section as an HTML table.
    QString identificationSectionHtml() const;

    //! Formats the "Links" section as an HTML table.
    QString linksSectionHtml() const;

  private:
    VlmLayerMetadata mMetadata;
};

#endif // VLMLAYERMETADATAFORMATTER_H
