#ifndef VLMREPORTSECTIONFIELDGROUP_H
#define VLMREPORTSECTIONFIELDGROUP_H

#include "vlmabstractreportsection.h"
#include "vlmmaplayerref.h"
#include "vlmvectorlayer.h"

#include <QSet>

/**
 * A report section over the features of a vector layer, sorted by one field. Its body layout is
 * used once per feature; its children run once per distinct value of the field, with that value
 * added to their field filters.
 */
class VELM_CORE_EXPORT VlmReportSectionFieldGroup : public VlmAbstractReportSection
{
  public:
    enum SectionVisibility
    {
      IncludeWhenFeaturesFound = 0,
      AlwaysInclude,
    };

    explicit VlmReportSectionFieldGroup( VlmAbstractReportSection *parentSection = nullptr );
    ~VlmReportSectionFieldGroup() override;

    QString type() const override { return QStringLiteral( "SectionFieldGroup" ); }
    QString description() const override;
    QIcon icon() const override;
    VlmReportSectionFieldGroup *clone() const override;
    bool beginRender() override;
    bool prepareHeader() override;
    bool prepareFooter() override;
    VlmLayout *nextBody( bool &ok ) override;
    void reset() override;
    void setParentSection( VlmAbstractReportSection *parentSection ) override;
    void reloadSettings() override;

    VlmLayout *body() { return mBody.get(); }
    void setBody( VlmLayout *body );
    bool bodyEnabled() const { return mBodyEnabled; }
    void setBodyEnabled( bool enabled ) { mBodyEnabled = enabled; }

    VlmVectorLayer *layer() { return mCoverageLayer.get(); }
    void setLayer( VlmVectorLayer *layer ) { mCoverageLayer = _LayerRef<VlmVectorLayer>( layer ); }
    QString field() const { return mField; }
    void setField( const QString &field ) { mField = field; }
    bool sortAscending() const;
    void setSortAscending( bool sortAscending );
    SectionVisibility headerVisibility() const { return mHeaderVisibility; }
    void setHeaderVisibility( SectionVisibility visibility ) { mHeaderVisibility = visibility; }
    SectionVisibility footerVisibility() const { return mFooterVisibility; }
    void setFooterVisibility( SectionVisibility visibility ) { mFooterVisibility = visibility; }

  protected:
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    //! The layer's features that match the context's field filters, sorted by the field.
    //! Reads the coverage layer's features; false when they could not all be read (the section then has none).
    bool loadFeatures();

    _LayerRef<VlmVectorLayer> mCoverageLayer;
    QString mField;
    bool mSortAscending = true;
    SectionVisibility mHeaderVisibility = IncludeWhenFeaturesFound;
    SectionVisibility mFooterVisibility = IncludeWhenFeaturesFound;
    bool mBodyEnabled = true;
    std::unique_ptr<VlmLayout> mBody;

    bool mLoaded = false;
    QList<VlmFeature> mFeatures;
    int mNextFeature = 0;
};

#endif // VLMREPORTSECTIONFIELDGROUP_H
