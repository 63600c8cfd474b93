set(PRINT_CORE_SOURCES
    ClaimNumberSettings.h
    ClaimNumber.cpp ClaimNumber.h
    PrintSurface.cpp PrintSurface.h
    PainterPrintTarget.cpp PainterPrintTarget.h
    RecordingPrintTarget.h
    SafeFileWriter.cpp SafeFileWriter.h
    PrintPage.cpp PrintPage.h
    PageFooter.cpp PageFooter.h
    EvidenceLines.cpp EvidenceLines.h
    EditDeclaration.cpp EditDeclaration.h
    PictureRecord.cpp PictureRecord.h
    PdfMetadata.cpp PdfMetadata.h
    SlotEvidence.cpp SlotEvidence.h
    PageOptions.h
)
set(PRINT_UI_SOURCES
    PrinterOutput.cpp PrinterOutput.h
    PrinterJob.cpp PrinterJob.h
    frmSchadensNr.cpp frmSchadensNr.h
    PrinterSetup.cpp PrinterSetup.h
    frmSeitenansicht.cpp frmSeitenansicht.h
)
