#ifndef VLMREPORTSECTIONLAYOUT_H
#define VLMREPORTSECTIONLAYOUT_H

#include "vlmabstractreportsection.h"

/**
 * A report section made of a single body layout, used once per iteration of the section.
 */
class VELM_CORE_EXPORT VlmReportSectionLayout : public VlmAbstractReportSection
{
  public:
    explicit VlmReportSectionLayout( VlmAbstractReportSection *parentSection = nullptr );
    ~VlmReportSectionLayout() override;

    QString type() const override { return QStringLiteral( "SectionLayout" ); }
    QString description() const override;
    QIcon icon() const override;
    VlmReportSectionLayout *clone() const override;
    bool beginRender() override;
    void reset() override;
    VlmLayout *nextBody( bool &ok ) override;
    void reloadSettings() override;

    VlmLayout *body() { return mBody.get(); }
    //! Makes \a body the section's body (the section takes it); the previous body is deleted.
    void setBody( VlmLayout *body );
    bool bodyEnabled() const { return mBodyEnabled; }
    void setBodyEnabled( bool enabled ) { mBodyEnabled = enabled; }

  protected:
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    bool mBodyEnabled = true;
    bool mBodyDone = false;
    std::unique_ptr<VlmLayout> mBody;
};

#endif // VLMREPORTSECTIONLAYOUT_H
